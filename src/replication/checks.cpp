/*
 * Checks addresses and names before they are used in BIND's configuration, and reports a refusal
 * as ErrorKind::Invalid. Addresses and catalog names come back in canonical form, which callers
 * should use in place of the input; a secondary's name is only accepted or refused.
 */
#include "replication/checks.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "zones/validation.hpp"

namespace quorvane::replication {

Result<std::string> canonicalAddress(std::string_view text) {
  std::string address(text);
  if (address.empty()) return fail(ErrorKind::Invalid, "address is required");
  char out[INET6_ADDRSTRLEN] = {};
  unsigned char bytes[16] = {};
  // The result is printed from the parsed bytes, not copied from the input, so spellings of one
  // address come out alike: "0:0:0:0:0:0:0:1" becomes "::1".
  if (::inet_pton(AF_INET, address.c_str(), bytes) == 1) {
    ::inet_ntop(AF_INET, bytes, out, sizeof out);
    return std::string(out);
  }
  if (::inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
    ::inet_ntop(AF_INET6, bytes, out, sizeof out);
    return std::string(out);
  }
  return fail(ErrorKind::Invalid, "not an IP address: " + address);
}

Result<void> checkSecondaryName(std::string_view name) {
  if (name.empty() || name.size() > 63)
    return fail(ErrorKind::Invalid, "name must be 1 to 63 characters");
  auto allowed = [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_' || c == '.';
  };
  // front() relies on the empty check above. The stricter first character refuses names such as
  // ".." or "-x".
  if (!std::isalnum(static_cast<unsigned char>(name.front())) ||
      !std::all_of(name.begin(), name.end(), allowed))
    return fail(ErrorKind::Invalid,
                "name may hold only letters, digits, '-', '_' and '.', and must start with a "
                "letter or digit");
  return {};
}

Result<std::string> catalogZoneName(std::string_view name) {
  auto zone = validation::ZoneName(name);
  if (!zone) return std::unexpected(asKind(ErrorKind::Invalid, zone.error()));
  // These characters could end or split a quoted name or a statement, so they are refused even
  // after ZoneName has accepted the name.
  if (zone->find_first_of("\"\\;{} ") != std::string::npos)
    return fail(ErrorKind::Invalid, "catalog zone name holds characters BIND cannot quote");
  return zone;
}

}  // namespace quorvane::replication
