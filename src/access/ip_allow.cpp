/*
 * Decides whether a client address is admitted by a list of addresses and networks. Both sides are
 * parsed into one 16-byte form, with IPv4 placed behind the ::ffff: prefix, so an address matches
 * however it was written. Network lengths are counted in that form too, which lets networkContains
 * compare bits without a separate IPv4 path.
 */
#include "access/ip_allow.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace quorvane::access {
namespace {

constexpr std::array<unsigned char, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool isMapped(const std::array<unsigned char, 16>& bytes) {
  return std::memcmp(bytes.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0;
}

// A prefix length: decimal digits without a sign or leading zero.
std::optional<int> parsePrefixLength(std::string_view text) {
  // At most three digits, so the value cannot overflow. "0" passes, "08" does not; parseCIDR
  // checks the upper bound.
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<IPAddress> parseIPAddress(std::string_view text) {
  std::string copy(text);
  // inet_pton reads up to the first NUL, so without this check a valid address followed by NUL and
  // other bytes would be accepted.
  if (copy.find('\0') != std::string::npos) return std::nullopt;
  IPAddress address;
  in_addr v4{};
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
    std::memcpy(address.bytes.data(), kMappedPrefix.data(), kMappedPrefix.size());
    std::memcpy(address.bytes.data() + 12, &v4, 4);
    address.isV4 = true;
    return address;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) {
    std::memcpy(address.bytes.data(), &v6, 16);
    address.isV4 = isMapped(address.bytes);
    return address;
  }
  return std::nullopt;
}

std::optional<IPNetwork> parseCIDR(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto base = parseIPAddress(text.substr(0, slash));
  auto length = parsePrefixLength(text.substr(slash + 1));
  if (!base || !length) return std::nullopt;
  bool writtenV4 = text.substr(0, slash).find(':') == std::string_view::npos;
  int bits = writtenV4 ? 32 : 128;
  if (*length > bits) return std::nullopt;
  // A network written in IPv6 form counts as IPv4 only when its base is
  // IPv4-mapped and its length keeps the whole mapped prefix; a shorter one is
  // an IPv6 network, which holds no IPv4 client.
  int prefix = writtenV4 ? 96 + *length : *length;
  if (!writtenV4 && prefix < 96) base->isV4 = false;
  return IPNetwork{*base, prefix};
}

bool networkContains(const IPNetwork& network, const IPAddress& address) {
  // Without this, "::/0" would admit IPv4 clients as well, because a prefix of 0 compares no bits.
  if (network.base.isV4 != address.isV4) return false;
  for (int bit = 0; bit < network.prefix; ++bit) {
    // Bit 0 is the top bit of byte 0; bit 10 gives byte 1 and mask 0x80 >> 2 = 0x20. Bits of the
    // base beyond the prefix are not looked at.
    unsigned char mask = static_cast<unsigned char>(0x80 >> (bit % 8));
    if ((network.base.bytes[bit / 8] & mask) != (address.bytes[bit / 8] & mask)) return false;
  }
  return true;
}

bool IPAllowed(std::string_view client, const std::vector<std::string>& list) {
  if (list.empty()) return true;
  auto address = parseIPAddress(client);
  if (!address) return false;
  for (const auto& entry : list) {
    // A list of nothing but empty entries still counts as a list, and admits nobody.
    if (entry.empty()) continue;
    // Compared as addresses: "0:0:0:0:0:0:0:1" admits "::1", and
    // "::ffff:127.0.0.1" matches "127.0.0.1".
    if (auto single = parseIPAddress(entry)) {
      if (single->bytes == address->bytes) return true;
    } else if (auto network = parseCIDR(entry); network && networkContains(*network, *address)) {
      return true;
    }
  }
  return false;
}

}  // namespace quorvane::access
