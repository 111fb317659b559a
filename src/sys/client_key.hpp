#pragma once
// The key a per-client limit counts under. An IPv6 host usually holds a
// whole /64, so one client cannot dodge a limit by changing its low bits.

#include <string>
#include <string_view>

namespace quorvane::sys {

// An IPv4 address (or IPv4-mapped IPv6 address) as its dotted quad; an IPv6
// address as its /64 ("2001:db8:1:2::/64"); any other text as it is.
std::string clientKey(std::string_view address);

}  // namespace quorvane::sys
