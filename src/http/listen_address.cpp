/*
 * Splits and checks listen addresses as text, without resolving names or opening sockets.
 * parseListenAddress cuts at the last colon and checks the port, then the host. settingsListenPort
 * builds on it, adds the ban on port 0 and returns just the number.
 */
#include "http/listen_address.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "core/quote.hpp"

namespace quorvane::http {
namespace {

bool isIPAddress(const std::string& host) {
  // Sixteen bytes hold either result; only the success of the parse matters.
  unsigned char bytes[16];
  return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// Letters, digits, hyphens and dots, labels of 1 to 63 characters, the last
// one not all digits (so "1:65535" is no host and port).
bool isHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  size_t label = 0;
  bool digitsOnly = true;
  for (char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      digitsOnly = true;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      if (++label > 63) return false;
      // Starts afresh at each dot, so only the last label decides: "1.a" passes, "a.1" does not.
      digitsOnly = digitsOnly && std::isdigit(static_cast<unsigned char>(c));
    } else {
      return false;
    }
  }
  return label > 0 && !digitsOnly;
}

bool isDecimalPort(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // At most five digits get here, so stoul can neither throw nor overflow.
  return std::stoul(std::string(port)) <= 65535;
}

}  // namespace

Result<ListenAddress> parseListenAddress(std::string_view text) {
  // The last colon, so that "[::1]:8084" splits into "[::1]" and "8084". A bare "::1" leaves ":"
  // as host and fails below for its extra colon.
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return fail("missing port in address");
  std::string_view host = text.substr(0, colon);
  std::string_view port = text.substr(colon + 1);
  bool bracketed = !host.empty() && host.front() == '[';
  if (bracketed) {
    // A lone "[" fails here too, so the size minus two below cannot wrap around.
    if (host.back() != ']') return fail("missing ']' in address");
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return fail("too many colons in address");
  }
  if (port.empty()) return fail("missing port in address");
  if (!isDecimalPort(port)) return fail("invalid port " + quoteText(port));
  std::string hostText(host);
  // Brackets admit only an IP address: "[localhost]:80" is refused.
  if (!hostText.empty() && !isIPAddress(hostText) && (bracketed || !isHostName(hostText)))
    return fail("invalid host " + quoteText(hostText));
  return ListenAddress{std::move(hostText), std::string(port)};
}

Result<std::uint16_t> settingsListenPort(std::string_view text) {
  auto parsed = parseListenAddress(text);
  if (!parsed) return std::unexpected(parsed.error());
  unsigned long port = std::stoul(parsed->port);
  if (port == 0) return fail("port must be from 1 to 65535");
  return static_cast<std::uint16_t>(port);
}

}  // namespace quorvane::http
