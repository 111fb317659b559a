#pragma once
// A record has no stored key: its ID is a hash of what the parser reads.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::zones {

// FNV-1a (32 bit) over name, type, value and decimal TTL separated by NUL
// bytes, as eight lower-case hexadecimal digits.
std::string recordID(std::string_view name, std::string_view type, std::string_view value,
                     int64_t ttl);

}  // namespace quorvane::zones
