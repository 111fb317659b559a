#pragma once
// Checks on everything replication writes into BIND's configuration: names
// and addresses must not be able to leave BIND's quoting.

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::replication {

// The address in its canonical text form; IPv4 or IPv6, no zone index, no
// prefix, no port.
Result<std::string> canonicalAddress(std::string_view text);

// A secondary's name: 1 to 63 letters, digits, '-', '_' or '.', starting
// with a letter or digit. It names its TSIG key and key file too.
Result<void> checkSecondaryName(std::string_view name);

// The catalog zone's name, canonical (lower case, no trailing dot).
Result<std::string> catalogZoneName(std::string_view name);

}  // namespace quorvane::replication
