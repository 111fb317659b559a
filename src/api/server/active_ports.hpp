#pragma once

#include <cstdint>
#include <vector>

#include "store/config_store.hpp"

namespace quorvane::api {

// The ports of the web listeners that the firewall chain guards: the plain
// listener's and, when TLS is on, the TLS listener's. An address that is not
// a valid listen address has no listener, so it adds no port.
std::vector<std::uint16_t> activePorts(const config::Store& config);

}  // namespace quorvane::api
