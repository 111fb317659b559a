#pragma once
// Asks a name server for a zone's SOA serial with one UDP query: how the
// service learns that BIND serves the file it just wrote, without a child
// process per poll.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::sys {

struct DnsServer {
  std::string address = "127.0.0.1";  // an IPv4 or IPv6 literal
  std::uint16_t port = 53;
};

struct SoaQueryError {
  // Unreachable: nothing listens there, so polling again will not help.
  // NoAnswer: nothing came back in time (a host down, or packets dropped).
  enum class Kind { Unreachable, NotServed, NoAnswer, Malformed } kind = Kind::Malformed;
  std::string message;
};

// The serial of zone's SOA as server answers it authoritatively. Errors name
// what went wrong: no answer in time, a refusal (the zone is not loaded), or
// an answer without the SOA.
std::expected<std::uint32_t, SoaQueryError> querySoaSerial(std::string_view zone,
                                                           const DnsServer& server,
                                                           std::chrono::milliseconds timeout);

// The wire form of an SOA query for zone (exposed for tests).
Result<std::vector<std::uint8_t>> soaQueryPacket(std::string_view zone, std::uint16_t id);
// The serial in an answer to soaQueryPacket(zone, id).
Result<std::uint32_t> soaSerialFromAnswer(const std::vector<std::uint8_t>& answer,
                                          std::uint16_t id);

// RFC 1982 order: true when a is newer than b.
bool serialNewer(std::uint32_t a, std::uint32_t b);

}  // namespace quorvane::sys
