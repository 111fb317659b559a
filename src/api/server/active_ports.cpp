/*
 * Works out the service's listening ports from the stored configuration, the plain one first, then
 * the TLS one if SSL_ENABLED is exactly "true".
 */
#include "api/server/active_ports.hpp"

#include "http/listen_address.hpp"

namespace quorvane::api {
namespace {

// An empty setting takes the fallback; an address that yields no port adds nothing.
void addPort(std::vector<std::uint16_t>& ports, const std::string& address,
             std::string_view fallback) {
  if (auto port = http::settingsListenPort(address.empty() ? fallback : address)) {
    ports.push_back(*port);
  }
}

}  // namespace

std::vector<std::uint16_t> activePorts(const config::Store& config) {
  std::vector<std::uint16_t> ports;
  addPort(ports, config.Get("LISTEN_ADDR"), ":8084");
  if (config.Get("SSL_ENABLED") == "true") addPort(ports, config.Get("SSL_LISTEN_ADDR"), ":8085");
  return ports;
}

}  // namespace quorvane::api
