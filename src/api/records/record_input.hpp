#pragma once
// The one check of record input, shared by the single-record and bulk
// endpoints: type, name, value and TTL as a client sends them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/record_data.hpp"

namespace quorvane::api {

// The types the record endpoints accept. SOA is written by the zone writer
// alone and never handled as a record.
inline constexpr std::array<std::string_view, 9> kRecordTypes = {"A",   "AAAA", "CNAME", "MX", "NS",
                                                                 "TXT", "CAA",  "SRV",   "PTR"};

bool isRecordType(std::string_view type);

// ASCII upper case; record types are compared in this form.
std::string upperAscii(std::string_view text);

// Upper-cases the type, gives a TTL of 0 the default and normalizes the
// name in place; or says why the input cannot be stored.
Result<void> settleRecordInput(RecordData& input);

}  // namespace quorvane::api
