/*
 * Matches an address against the configured proxy list, parsing the address and the entries again
 * on each call. The returned predicate keeps a reference to the settings store, which must outlive
 * it.
 */
#include "api/guards/trusted_proxies.hpp"

#include "access/ip_allow.hpp"

namespace quorvane::api {
namespace {

bool listed(std::string_view address, const std::vector<std::string>& list) {
  // Text that does not parse as an address matches nothing.
  auto parsed = access::parseIPAddress(address);
  if (!parsed) return false;
  for (const auto& entry : list) {
    if (auto single = access::parseIPAddress(entry)) {
      if (single->bytes == parsed->bytes) return true;
    } else if (auto network = access::parseCIDR(entry);
               network && access::networkContains(*network, *parsed)) {
      return true;
    }
  }
  return false;
}

}  // namespace

http::ProxyTrust TrustedProxies(const security::Store& settings) {
  return [&settings](std::string_view address) {
    return listed(address, security::entries(settings.Get().trustedProxies));
  };
}

}  // namespace quorvane::api
