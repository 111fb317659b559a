#pragma once
// TSIG keys for RFC 2136 updates: made by tsig-keygen, kept in one file of
// BIND's configuration directory (0600, BIND's user), never logged.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::bind {

inline constexpr std::string_view kTSIGAlgorithm = "hmac-sha256";
inline constexpr std::string_view kUpdateKeyFileName = "quorvane-update-keys.conf";

// The base64 secret of a fresh hmac-sha256 key, from tsig-keygen.
Result<std::string> generateTSIGSecret(std::string_view keyName);

// Key name to secret, as the file holds them; a missing file holds none.
Result<std::map<std::string, std::string>> readKeyFile(const std::filesystem::path& file);
std::string renderKeyFile(const std::map<std::string, std::string>& secrets);
// Atomically, mode 0600, owned by `bindUser` when this host has that user
// (named reads its configuration again as that user on reconfig).
Result<void> writeKeyFile(const std::filesystem::path& file, std::string_view text,
                          const std::string& bindUser);

}  // namespace quorvane::bind
