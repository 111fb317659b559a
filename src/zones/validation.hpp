#pragma once
// Pure checks of the names, values and TTLs clients send. Their messages
// reach clients unchanged as the detail of 400 answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::validation {

inline constexpr size_t kMaxLabelLength = 63;
inline constexpr size_t kMaxNameLength = 253;
inline constexpr size_t kMaxCAALength = 1024;
// Leaves room for the owner, TTL and type within the parser's line limit.
inline constexpr size_t kMaxTXTWritten = 64000;

// The canonical zone name (lower case, trimmed, no trailing dot) or why not.
Result<std::string> ZoneName(std::string_view name);

// The trimmed record name ("@", "*", "*.dev", "host." ...) or why not.
Result<std::string> RecordName(std::string_view name);

// Whether the value suits the record type; the value itself is stored as sent.
Result<void> RecordValue(std::string_view type, std::string_view value);

Result<void> TTL(int64_t seconds);

Result<void> validateLabel(std::string_view label);
Result<void> validateHostname(std::string_view hostname);

// The SOA fields of a zone. Empty means "not given" and passes; anything else
// must be a host name and a plain mailbox, so neither can break the SOA line.
Result<void> Nameserver(std::string_view nameserver);
Result<void> AdminMailbox(std::string_view mailbox);

// `flags tag value`: flags 0-255, a tag of letters and digits, the value one
// quoted string or a single word.
Result<void> validateCAA(std::string_view value);

// An address with an IPv4 form: dotted quad, or IPv4-mapped IPv6 text.
bool hasIPv4Form(std::string_view text);
// An IPv6 address that has no IPv4 form.
bool isIPv6Only(std::string_view text);

// The dotted form of an address written as IPv4-mapped IPv6, else nothing.
std::optional<std::string> dottedFromMapped(std::string_view text);

}  // namespace quorvane::validation
