/*
 * Builds a DNS query for a zone's SOA by hand, sends it over a connected UDP socket and reads the
 * serial out of the reply. querySoaSerial ties the steps together: a random ID goes into the
 * packet, and replies with another ID are skipped until the deadline passes. Parsing moves a
 * cursor through the reply and checks bounds before it reads. Building and parsing depend on their
 * arguments alone, so they work without a network. serialNewer compares serials that may have
 * wrapped.
 */
#include "sys/soa_query.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <random>

#include "sys/errno_text.hpp"
#include "sys/unique_fd.hpp"

namespace quorvane::sys {
namespace {

constexpr std::uint16_t kTypeSoa = 6;
constexpr std::uint16_t kClassIn = 1;
constexpr std::size_t kHeaderSize = 12;

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

// DNS numbers are big-endian. The caller makes sure that at + 1 is inside the buffer.
std::uint16_t get16(const std::vector<std::uint8_t>& in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] << 8 | in[at + 1]);
}

// Moves past one possibly compressed name; false when it runs off the end.
bool skipName(const std::vector<std::uint8_t>& in, std::size_t& at) {
  while (at < in.size()) {
    std::uint8_t length = in[at];
    // Two set top bits mark a compression pointer: two bytes that end the name. It is stepped
    // over, not followed, so a pointer loop cannot trap the parser.
    if ((length & 0xc0) == 0xc0) {
      at += 2;
      return at <= in.size();
    }
    if (length == 0) {
      ++at;
      return true;
    }
    // The length byte plus the label: example.com takes 8 + 4 + 1 = 13 bytes.
    at += 1 + length;
  }
  return false;
}

const char* rcodeName(int rcode) {
  switch (rcode) {
    case 1: return "FORMERR";
    case 2: return "SERVFAIL";
    case 3: return "NXDOMAIN";
    case 4: return "NOTIMP";
    case 5: return "REFUSED";
    default: return "an error";
  }
}

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

Result<SocketAddress> socketAddress(const DnsServer& server) {
  SocketAddress address;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
  if (inet_pton(AF_INET, server.address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(server.port);
    address.length = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, server.address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(server.port);
    address.length = sizeof(sockaddr_in6);
  } else {
    return fail("not an IP address: " + server.address);
  }
  return address;
}

Result<UniqueFd> connectedSocket(const DnsServer& server) {
  auto address = socketAddress(server);
  if (!address) return std::unexpected(address.error());
  UniqueFd fd(::socket(address->storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return fail("socket: " + errnoText(errno));
  // Connecting restricts what is received to datagrams from this server and lets the kernel report
  // a refused port as an error on this socket.
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address->storage), address->length) !=
      0) {
    return fail("connect: " + errnoText(errno));
  }
  return fd;
}

}  // namespace

Result<std::vector<std::uint8_t>> soaQueryPacket(std::string_view zone, std::uint16_t id) {
  std::vector<std::uint8_t> packet;
  put16(packet, id);
  put16(packet, 0);  // a plain query, no recursion wanted
  // One question, and no answer, authority or additional records.
  put16(packet, 1);
  put16(packet, 0);
  put16(packet, 0);
  put16(packet, 0);
  if (!zone.empty() && zone.back() == '.') zone.remove_suffix(1);
  while (!zone.empty()) {
    std::size_t dot = zone.find('.');
    std::string_view label = zone.substr(0, dot);
    // 63 is the longest label, as the two top bits of the length byte are reserved for pointers.
    // An empty label, as in a..b, would read as the end of the name.
    if (label.empty() || label.size() > 63) return fail("bad zone name label");
    packet.push_back(static_cast<std::uint8_t>(label.size()));
    packet.insert(packet.end(), label.begin(), label.end());
    zone = dot == std::string_view::npos ? std::string_view{} : zone.substr(dot + 1);
  }
  // The root label ends the name; for the zone "." it is the entire name.
  packet.push_back(0);
  if (packet.size() - kHeaderSize > 255 + 1) return fail("zone name too long");
  put16(packet, kTypeSoa);
  put16(packet, kClassIn);
  return packet;
}

Result<std::uint32_t> soaSerialFromAnswer(const std::vector<std::uint8_t>& answer,
                                          std::uint16_t id) {
  if (answer.size() < kHeaderSize || get16(answer, 0) != id) return fail("not our answer");
  std::uint16_t flags = get16(answer, 2);
  if ((flags & 0x8000) == 0) return fail("not an answer");
  if (int rcode = flags & 0x000f; rcode != 0) {
    return fail(std::string("server answered ") + rcodeName(rcode));
  }
  // Without the authoritative bit the serial could come from a cache and be out of date.
  if ((flags & 0x0400) == 0) return fail("answer is not authoritative");
  std::size_t at = kHeaderSize;
  for (std::uint16_t q = get16(answer, 4); q > 0; --q) {
    if (!skipName(answer, at) || at + 4 > answer.size()) return fail("truncated question");
    at += 4;
  }
  for (std::uint16_t a = get16(answer, 6); a > 0; --a) {
    // Ten fixed bytes follow the name: type, class, TTL and data length, taking two, two, four and
    // two bytes.
    if (!skipName(answer, at) || at + 10 > answer.size()) return fail("truncated answer");
    std::uint16_t type = get16(answer, at);
    std::uint16_t length = get16(answer, at + 8);
    at += 10;
    if (at + length > answer.size()) return fail("truncated answer");
    if (type == kTypeSoa) {
      std::size_t data = at;
      // SOA data starts with two names, the name server and the mailbox, and the serial follows.
      // The bytes 120, 163, 241, 117 give 2024010101.
      if (!skipName(answer, data) || !skipName(answer, data) || data + 4 > at + length) {
        return fail("malformed SOA");
      }
      return static_cast<std::uint32_t>(answer[data]) << 24 |
             static_cast<std::uint32_t>(answer[data + 1]) << 16 |
             static_cast<std::uint32_t>(answer[data + 2]) << 8 | answer[data + 3];
    }
    at += length;
  }
  return fail("no SOA in the answer");
}

std::expected<std::uint32_t, SoaQueryError> querySoaSerial(std::string_view zone,
                                                           const DnsServer& server,
                                                           std::chrono::milliseconds timeout) {
  using Kind = SoaQueryError::Kind;
  auto failed = [](Kind kind, std::string message) {
    return std::unexpected(SoaQueryError{kind, std::move(message)});
  };
  std::uint16_t id = static_cast<std::uint16_t>(std::random_device{}());
  auto packet = soaQueryPacket(zone, id);
  if (!packet) return failed(Kind::Malformed, packet.error().message);
  auto fd = connectedSocket(server);
  if (!fd) return failed(Kind::Unreachable, wrap("query " + server.address, fd.error()).message);
  if (::send(fd->get(), packet->data(), packet->size(), 0) < 0) {
    return failed(Kind::Unreachable, "send to " + server.address + ": " + errnoText(errno));
  }
  // Set once, so that skipped strays use up the waiting time instead of renewing it.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::uint8_t> answer(4096);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fd->get(), POLLIN, 0};
    // A remainder under one millisecond is cut to 0 and counts as elapsed; a failed poll also ends
    // as NoAnswer.
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return failed(Kind::NoAnswer, "no answer from " + server.address);
    }
    ssize_t got = ::recv(fd->get(), answer.data(), answer.size(), 0);
    // An ICMP refusal brought on by the query can surface here, which gives Unreachable at once
    // instead of a time-out.
    if (got < 0) {
      return failed(Kind::Unreachable, "receive from " + server.address + ": " + errnoText(errno));
    }
    std::vector<std::uint8_t> received(answer.begin(), answer.begin() + got);
    // Strays from an earlier query on a reused port are skipped by their ID.
    if (received.size() >= 2 && get16(received, 0) != id) continue;
    auto serial = soaSerialFromAnswer(received, id);
    if (!serial) return failed(Kind::NotServed, serial.error().message);
    return *serial;
  }
}

bool serialNewer(std::uint32_t a, std::uint32_t b) {
  // The unsigned difference wraps: 1 against 4294967295 gives 2, so 1 is newer. Of two serials
  // exactly 2147483648 apart, neither is newer.
  return a != b && static_cast<std::uint32_t>(a - b) < 0x80000000u;
}

}  // namespace quorvane::sys
