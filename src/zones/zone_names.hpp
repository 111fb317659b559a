#pragma once
// Names and TTLs as master files write them: relative names completed with
// the origin they were read under, names expressed relative to a zone, and
// TTLs with units (1h30m, 2d, 1w).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::zones::names {

// ASCII case-insensitive equality; DNS names compare this way.
bool sameName(std::string_view a, std::string_view b);

// ASCII upper case: record types and classes are compared in this form.
std::string upperAscii(std::string_view s);

// True when the name ends in an unescaped dot.
bool isAbsolute(std::string_view name);

// The absolute name (no trailing dot, "" for the root) a field means under
// the origin (no trailing dot, "" for the root). "@" is the origin itself.
std::string absolute(std::string_view field, std::string_view origin);

// The absolute name relative to the zone: "@" for the apex, the labels left
// of the zone below it, the name itself (no trailing dot) outside it, "."
// for the root.
std::string relativeToZone(std::string_view name, std::string_view zone);

// The form a host name in record data takes in a record's value, such that
// the writer's rules (a name with a dot is absolute, one without is relative
// to the zone) write it back meaning the same.
std::string hostValue(std::string_view field, std::string_view origin, std::string_view zone);

// A name as an owner field under the origin: "@", relative, or absolute
// with its dot.
std::string ownerField(std::string_view name, std::string_view origin);
void appendOwnerField(std::string& out, std::string_view name, std::string_view origin);

// Seconds of a TTL field: plain digits, or number-unit groups (w d h m s,
// any case). Nothing when it is not a TTL or exceeds 32 bits.
std::optional<int64_t> parseTTL(std::string_view field);

// The byte a \DDD or \X escape at `text[at]` (the backslash) stands for,
// and the bytes the escape spans.
struct Unescaped {
  char byte;
  size_t length;
};
Unescaped unescapeAt(std::string_view text, size_t at);

}  // namespace quorvane::zones::names
