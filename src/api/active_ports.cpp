/*
 * Lists the plain listener's port first, then the TLS listener's when SSL_ENABLED is exactly
 * "true".
 */
#include "api/active_ports.hpp"

namespace quorvane::api {
namespace {

std::string withoutLeadingColon(std::string address) {
  if (!address.empty() && address.front() == ':') address.erase(0, 1);
  return address;
}

}  // namespace

std::vector<std::string> activePorts(const config::Store& config) {
  std::string plain = config.Get("LISTEN_ADDR");
  // An empty setting falls back to ":8084" and so gives "8084"; the TLS address below does
  // likewise with 8085.
  std::vector<std::string> ports{withoutLeadingColon(plain.empty() ? ":8084" : plain)};
  if (config.Get("SSL_ENABLED") == "true") {
    std::string tls = config.Get("SSL_LISTEN_ADDR");
    ports.push_back(withoutLeadingColon(tls.empty() ? ":8085" : tls));
  }
  return ports;
}

}  // namespace quorvane::api
