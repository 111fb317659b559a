#pragma once
// The one check of record input, shared by the single-record and bulk
// endpoints: type, name, value and TTL as a client sends them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::api {

// The types the record endpoints accept. SOA is written by the zone writer
// alone and never handled as a record.
inline constexpr std::array<std::string_view, 9> kRecordTypes = {"A",   "AAAA", "CNAME", "MX", "NS",
                                                                 "TXT", "CAA",  "SRV",   "PTR"};

bool isRecordType(std::string_view type);

// ASCII upper case; record types are compared in this form.
std::string upperAscii(std::string_view text);

// The numbers MX and SRV data carry beside the host name.
struct RecordNumbers {
  std::optional<int64_t> priority;
  std::optional<int64_t> weight;
  std::optional<int64_t> port;
};

// The normalized record name, or why the input cannot be stored. The type
// is expected upper-cased already and the TTL defaulted.
Result<std::string> validateRecordInput(std::string_view type, std::string_view name,
                                        std::string_view value, int64_t ttl,
                                        const RecordNumbers& numbers = {});

}  // namespace quorvane::api
