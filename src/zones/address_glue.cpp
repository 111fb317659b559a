/*
 * Adds one address record to a zone's record list after checking the form of the address and that
 * the name server belongs to the zone. If the name already has an address, the list comes back
 * unchanged and without an error.
 */
#include "zones/address_glue.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "zones/glue.hpp"
#include "zones/validation.hpp"
#include "zones/validation_text.hpp"

namespace quorvane::zones {

Result<Records> addNameserverAddress(Records records, std::string_view zone,
                                     std::string_view nameserver, std::string_view address) {
  std::string ip(validation::trimSpace(address));
  bool v4 = validation::hasIPv4Form(ip);
  if (!v4 && !validation::isIPv6Only(ip))
    return fail(fmt::format("Name server address: {} is not an IPv4 or IPv6 address", ip));
  if (!IsInZone(nameserver, zone))
    return fail(fmt::format(
        "Name server address: {} lies outside {}, so its address is not part of this zone; "
        "leave the address empty",
        nameserver, zone));
  std::string name = RelativeName(nameserver, zone);
  // Either type counts, so a name with an A record gets no AAAA even for an IPv6 address. Names
  // are compared without regard to ASCII case.
  bool present = std::any_of(records.begin(), records.end(), [&](const DNSRecord& r) {
    return (r.Type == "A" || r.Type == "AAAA") &&
           validation::toLowerAscii(r.Name) == validation::toLowerAscii(name);
  });
  if (!present)
    records.push_back(
        DNSRecord{{.Name = name, .Type = v4 ? "A" : "AAAA", .Value = ip, .TTL = 3600}});
  return records;
}

}  // namespace quorvane::zones
