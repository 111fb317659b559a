/*
 * Connects a UDP socket to the probe and reads back which local address the kernel bound to it,
 * then offers a classifier and a dotted-decimal formatter for such addresses. Each failing step
 * ends the lookup with an error that names the probe. The array holds the octets in reading order,
 * which both helpers rely on.
 */
#include "sys/outbound_address.hpp"
#include "sys/errno_text.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "sys/unique_fd.hpp"

namespace quorvane::sys {
namespace {

Error socketError(std::string_view probe, int code) {
  return Error{fmt::format("connect udp4 {}:53: {}", probe, errnoText(code))};
}

}  // namespace

Result<IPv4> outboundIPv4(std::string_view probe) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(53);
  std::string text(probe);
  if (::inet_pton(AF_INET, text.c_str(), &target.sin_addr) != 1)
    return fail(fmt::format("connect udp4 {}:53: not an IPv4 address", probe));

  // A UDP connect only consults the routing table, so it never waits.
  UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected(socketError(probe, errno));
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
    return std::unexpected(socketError(probe, errno));

  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0)
    return std::unexpected(socketError(probe, errno));
  IPv4 address{};
  // s_addr is in network byte order, so a plain copy puts the first octet at index 0 and needs no
  // ntohl.
  std::memcpy(address.data(), &local.sin_addr.s_addr, address.size());
  return address;
}

IPv4Kind classifyIPv4(const IPv4& a) {
  if (a == IPv4{0, 0, 0, 0} || a[0] == 127 || (a[0] == 169 && a[1] == 254))
    return IPv4Kind::Unusable;
  // The mask keeps the upper four bits, so 172.16 to 172.31 match: 31 & 0xF0 is 16, while 32 stays
  // 32.
  if (a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) || (a[0] == 192 && a[1] == 168))
    return IPv4Kind::Private;
  return IPv4Kind::Public;
}

std::string formatIPv4(const IPv4& a) {
  return fmt::format("{}.{}.{}.{}", a[0], a[1], a[2], a[3]);
}

}  // namespace quorvane::sys
