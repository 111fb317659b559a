/*
 * Reduces an address to one counting key per client; text that does not parse as IPv6 passes
 * through unchanged.
 */
#include "sys/client_key.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstring>

namespace quorvane::sys {

std::string clientKey(std::string_view address) {
  std::string text(address);
  in6_addr v6{};
  if (text.find(':') == std::string::npos || ::inet_pton(AF_INET6, text.c_str(), &v6) != 1)
    return text;
  static constexpr std::array<unsigned char, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  char out[INET6_ADDRSTRLEN] = {};
  if (std::memcmp(v6.s6_addr, kMapped.data(), kMapped.size()) == 0) {
    ::inet_ntop(AF_INET, v6.s6_addr + 12, out, sizeof out);
    return out;
  }
  // Clearing the low eight bytes leaves the /64 prefix: "2001:db8:1:2:a:b:c:d" becomes
  // "2001:db8:1:2::/64".
  std::memset(v6.s6_addr + 8, 0, 8);
  ::inet_ntop(AF_INET6, &v6, out, sizeof out);
  return std::string(out) + "/64";
}

}  // namespace quorvane::sys
