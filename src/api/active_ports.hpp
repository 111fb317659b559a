#pragma once

#include <string>
#include <vector>

#include "core/config_store.hpp"

namespace quorvane::api {

// The ports of the web listeners that the firewall chain guards, as text:
// ":8084" gives "8084"; an address with a host part stays whole.
std::vector<std::string> activePorts(const config::Store& config);

}  // namespace quorvane::api
