#pragma once
// "host:port" listen addresses: ":8084" means every interface, "[::1]:8084"
// an IPv6 literal, "localhost:8084" a name to resolve.

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::http {

struct ListenAddress {
  std::string host;  // empty: every interface
  std::string port;
};

Result<ListenAddress> parseListenAddress(std::string_view text);

}  // namespace quorvane::http
