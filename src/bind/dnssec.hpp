#pragma once
// What BIND has produced for a signed zone: its key files, their roles and
// timings, the DS records for the parent, and rndc's signing status.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/time_format.hpp"

namespace quorvane::bind {

// Members default-initialized so designated initializers may name only some.
struct KeyInfo {
  int tag = 0;
  int algorithm = 0;
  std::string algorithm_name{};
  std::string role{};  // "KSK", "ZSK", "CSK" or empty
  std::optional<Timestamp> created{}, publish{}, activate{}, inactive{}, deleted{};
  std::string key_file{};
};

struct DSRecord {
  int tag = 0;
  int algorithm = 0;
  int digest_algorithm = 0;
  std::string digest{};
  std::string display{};  // "tag algorithm digest_algorithm digest"
};

// The mnemonic of a DNSSEC algorithm number; empty for unknown numbers.
std::string algorithmName(int number);

// Keys of zone in keyDir ("/var/cache/bind" when empty), KSK and CSK first,
// then by creation time, then by tag.
Result<std::vector<KeyInfo>> ListKeys(std::string_view zone, const std::filesystem::path& keyDir);
// Role and timings from a ".key" file; silent when it cannot be read.
void readKeyMetadata(const std::filesystem::path& keyFile, KeyInfo& key);
// BIND's ".state" file may say the key is KSK, ZSK or both (CSK).
void readKeyState(const std::filesystem::path& stateFile, KeyInfo& key);
// "YYYYMMDDHHMMSS" (UTC) up to the first blank; nothing otherwise.
std::optional<Timestamp> parseKeyTime(std::string_view text);
// The key's (zone, algorithm, tag) from a file name Kzone.+alg+tag.key.
struct KeyFileName {
  std::string zone;
  int algorithm = 0;
  int tag = 0;
};
std::optional<KeyFileName> parseKeyFileName(std::string_view name);

// DS records (SHA-256) of the KSK and CSK keys; nothing when
// dnssec-dsfromkey is not installed.
std::optional<std::vector<DSRecord>> BuildDS(const std::vector<KeyInfo>& keys);
// DS records in dnssec-dsfromkey's output.
std::vector<DSRecord> parseDSOutput(std::string_view output);
// rndc dnssec -status for the zone, trimmed; empty when unavailable.
std::string RndcStatus(std::string_view zone);

}  // namespace quorvane::bind
