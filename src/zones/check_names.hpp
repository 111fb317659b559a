#pragma once
// BIND's check-names, as named applies it to primary zones by default
// ("fail"): names in host-name positions hold only letters, digits and inner
// hyphens in every label. Those positions are the owners of A, AAAA and MX
// records, the targets of NS, MX and SRV records, the targets of PTR records
// in reverse zones, and the SOA's name server. Every other name may hold an
// underscore: _acme-challenge and selector._domainkey TXT owners, _sip._tcp
// SRV owners, CNAME owners and targets.

#include <string_view>

#include "core/error.hpp"

namespace quorvane::zones {

// One record of `zone` (name relative to it, "@" or absolute with a trailing
// dot; value as stored). The error names the field: "name: ..." or "value: ...".
Result<void> checkHostNames(std::string_view zone, std::string_view type, std::string_view name,
                            std::string_view value);

// The SOA's name server (MNAME), relative to the zone or absolute.
Result<void> checkNameserverName(std::string_view zone, std::string_view nameserver);

// The SOA's mailbox (RNAME), "local@domain" or "local.domain": BIND takes its
// first label as it is and holds the domain to host-name rules.
Result<void> checkMailboxName(std::string_view zone, std::string_view mailbox);

}  // namespace quorvane::zones
