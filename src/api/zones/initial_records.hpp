#pragma once
// Steps that several zone-changing handlers share, apart from H so they can
// be tested on their own.

#include <string>
#include <string_view>
#include <vector>

#include "zones/model.hpp"

namespace quorvane::api {

// The records of a zone created with defaults: one apex NS per default name
// server, plus glue for in-zone ones when a server address is known.
zones::Records initialRecordsFromDefaults(std::string_view zone,
                                          const std::vector<std::string>& nameservers,
                                          std::string_view mailbox, std::string_view serverIP);

// An A record (exact type, exact name) for an in-zone name-server host.
bool hasGlueA(const zones::Records& records, std::string_view host, std::string_view zone);

inline constexpr std::string_view kMissingGlueWarning =
    "in-zone NS detected but no server_ip configured in zone defaults — glue A record was NOT "
    "created and BIND may refuse to load this zone. Set Settings → Zone defaults → Server IP, or "
    "use an out-of-zone NS.";

}  // namespace quorvane::api
