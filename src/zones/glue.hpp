#pragma once
// Glue: an A record for a name server whose name lies inside the zone it
// serves, pointing at this server's own address.

#include <string>
#include <string_view>

#include "zones/model.hpp"

namespace quorvane::zones {

struct GlueResult {
  bool Created = false;
  std::string Name{};    // owner of the glue record, relative to the zone
  std::string IP{};      // the address used
  std::string Reason{};  // why nothing was created; empty when a record was
};

// Both sides are trimmed, lower-cased and lose one trailing dot first.
bool IsInZone(std::string_view name, std::string_view zone);

// "@" for the apex, the labels left of the zone inside it, otherwise the
// normalised name itself.
std::string RelativeName(std::string_view name, std::string_view zone);

struct GlueOutcome {
  Records records{};
  GlueResult result;
};

// Appends (NAME, A, serverIP, 3600) unless the name server is outside the
// zone, no server IP is set, or an A/AAAA record already has that name.
GlueOutcome EnsureGlue(Records records, std::string_view zone, std::string_view nameserver,
                       std::string_view serverIP);

}  // namespace quorvane::zones
