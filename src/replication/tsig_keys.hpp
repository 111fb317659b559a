#pragma once
// TSIG keys for secondaries: made by tsig-keygen, one file per key in a
// directory of BIND's configuration, readable by BIND's user alone.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::replication {

inline constexpr std::string_view kKeyAlgorithm = "hmac-sha256";
inline constexpr std::string_view kKeyDirName = "quorvane-keys";

struct TsigKey {
  std::string name;
  std::string algorithm;
  std::string secret;  // base64
};

// The key statement tsig-keygen prints, read back: its name, algorithm and
// secret, each checked to be safe inside BIND's quotes.
Result<TsigKey> parseKeyStatement(std::string_view text);
// The statement BIND reads, four-space indented.
std::string keyStatement(const TsigKey& key);

// The key's name for a secondary's name.
std::string keyNameFor(std::string_view secondaryName);
// dir/NAME.key
std::filesystem::path keyFile(const std::filesystem::path& dir, std::string_view keyName);

// A new hmac-sha256 key from tsig-keygen.
Result<TsigKey> generateKey(const std::string& name);
// Written atomically with mode 0600, owned by `bindUser` when that user
// exists (BIND reads its configuration again as that user on a reload).
Result<void> writeKeyFile(const std::filesystem::path& file, const TsigKey& key,
                          const std::string& bindUser);
Result<TsigKey> readKeyFile(const std::filesystem::path& file);

}  // namespace quorvane::replication
