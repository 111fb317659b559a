#pragma once
// Keys allowed to send RFC 2136 updates to a zone, and the grants that make
// BIND's update-policy for it. Kept in update-keys.json at the root of the
// mount point with the path of BIND's key file; no secret is kept here.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/time_format.hpp"

namespace quorvane::zones {

struct UpdateGrant {
  std::string name;                // absolute, with its final dot
  std::string match;               // name, subdomain or wildcard
  std::vector<std::string> types;  // empty: BIND's default (all but SOA, NS, DNSSEC types)
};

struct UpdateKey {
  std::string keyName;
  std::string zone;  // canonical
  std::vector<UpdateGrant> grants;
  std::optional<Timestamp> createdAt;
};

struct UpdateKeys {
  std::filesystem::path keyFile;  // BIND's include with the key secrets
  std::vector<UpdateKey> keys;
};

inline constexpr std::string_view kUpdateKeysFile = "update-keys.json";

// Letters, digits, '-', '_' and '.' between labels: it goes into BIND's
// configuration between quotes and names a file of nothing.
Result<void> checkKeyName(std::string_view name);
// Validates one grant of `zone`: a relative name is made absolute in the
// zone, an absolute one must lie in it; wildcard names start with "*.";
// types are upper-cased. Invalid, naming the fault.
Result<UpdateGrant> checkedGrant(std::string_view zone, UpdateGrant grant);

// "update-policy { grant "k" name x.example.com. TXT; };" for the keys of
// one zone, indented for a zone block; empty when it has none.
std::string updatePolicyClause(const std::vector<UpdateKey>& keys, std::string_view zone);
bool isDynamicZone(const UpdateKeys& keys, std::string_view zone);

// A missing file has no keys.
Result<UpdateKeys> LoadUpdateKeys(const std::filesystem::path& mountPoint);
Result<void> SaveUpdateKeys(const std::filesystem::path& mountPoint, const UpdateKeys& keys);

}  // namespace quorvane::zones
