/*
 * Works out which address a request came from when proxies stand in between. forwardedClient
 * flattens the X-Forwarded-For headers into one list and walks it from the right, parsing each
 * element with forwardedAddress. Addresses go through canonical before the trust callback sees
 * them, so different spellings of one address get the same answer.
 */
#include "http/forwarded_for.hpp"

#include <arpa/inet.h>
#include <strings.h>

#include <array>
#include <cstring>
#include <vector>

namespace quorvane::http {
namespace {

std::string_view trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Checks the shape only: one to five digits. The callers discard the port, so its range plays no
// part.
bool allDigits(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Canonical text as the server writes peers: IPv4-mapped IPv6 as IPv4.
std::optional<std::string> canonical(std::string_view text) {
  // INET6_ADDRSTRLEN counts the terminator, so longer text cannot be an address. The copy below
  // supplies the terminator inet_pton needs.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  std::string copy(text);
  std::array<char, INET6_ADDRSTRLEN> out{};
  in_addr v4{};
  if (::inet_pton(AF_INET, copy.c_str(), &v4) == 1)
    return std::string(::inet_ntop(AF_INET, &v4, out.data(), out.size()));
  in6_addr v6{};
  if (::inet_pton(AF_INET6, copy.c_str(), &v6) != 1) return std::nullopt;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(&v4, &v6.s6_addr[12], 4);
    return std::string(::inet_ntop(AF_INET, &v4, out.data(), out.size()));
  }
  return std::string(::inet_ntop(AF_INET6, &v6, out.data(), out.size()));
}

std::vector<std::string_view> elements(const Headers& headers) {
  std::vector<std::string_view> list;
  for (const auto& [name, value] : headers.all()) {
    if (name.size() != 15 || ::strncasecmp(name.c_str(), "X-Forwarded-For", 15) != 0) continue;
    std::string_view rest = value;
    // Empty elements are kept: "a,,b" gives three, and the blank one later ends the walk instead
    // of being skipped.
    while (true) {
      auto comma = rest.find(',');
      list.push_back(trimmed(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return list;
}

}  // namespace

std::optional<std::string> forwardedAddress(std::string_view element) {
  element = trimmed(element);
  if (element.starts_with('[')) {
    auto close = element.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = element.substr(close + 1);
    if (!after.empty() && !(after.front() == ':' && allDigits(after.substr(1))))
      return std::nullopt;
    return canonical(element.substr(1, close - 1));
  }
  // One colon: IPv4 with a port; more: a bare IPv6 address.
  auto colon = element.find(':');
  if (colon != std::string_view::npos && element.find(':', colon + 1) == std::string_view::npos) {
    if (!allDigits(element.substr(colon + 1))) return std::nullopt;
    element = element.substr(0, colon);
    if (element.find('.') == std::string_view::npos) return std::nullopt;
  }
  return canonical(element);
}

std::string forwardedClient(const std::string& peer, const Headers& headers,
                            const ProxyTrust& trust) {
  if (!trust || !trust(peer)) return peer;
  auto list = elements(headers);
  std::string nearest = peer;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto address = forwardedAddress(*it);
    if (!address) return nearest;
    if (!trust(*address)) return *address;
    nearest = std::move(*address);
  }
  return nearest;
}

}  // namespace quorvane::http
