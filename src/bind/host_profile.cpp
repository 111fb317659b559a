/*
 * Sorts the host into one of two fixed BIND layouts, RHEL or Debian. Detect wraps detect, which
 * passes the ID and ID_LIKE values from os-release through isRHEL and builds the matching profile.
 * A host that isRHEL does not recognise gets the Debian profile, and so does one whose os-release
 * cannot be read.
 */
#include "bind/host_profile.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <mutex>

namespace quorvane::bind {
namespace {

// A public name resolvable from anywhere; the installer only checks that the
// host can resolve names at all.
constexpr const char* kDNSCheckHost = "dns.google";

// Longest os-release line read; reading stops at a longer one.
constexpr size_t kMaxLine = 64 * 1024 - 1;

// Strips the double quotes at both ends, so "Rocky" in quotes becomes rocky; an empty value, or
// one made of quotes alone, gives an empty string.
std::string osReleaseValue(std::string_view raw) {
  size_t first = raw.find_first_not_of('"');
  size_t last = raw.find_last_not_of('"');
  std::string value = first == std::string_view::npos
                          ? std::string()
                          : std::string(raw.substr(first, last - first + 1));
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value;
}

}  // namespace

Info rhelProfile() {
  return Info{"rhel",
              "/etc/named",
              "/etc/named.conf",
              "/var/named",
              "named",
              {"bind", "bind-utils"},
              "dnf",
              "/etc/named.rfc1912.zones",
              kDNSCheckHost};
}

Info debianProfile() {
  return Info{"debian",          "/etc/bind", "/etc/bind/named.conf",
              "/var/cache/bind", "bind",      {"bind9", "bind9utils", "bind9-doc", "dnsutils"},
              "apt-get",         "",          kDNSCheckHost};
}

std::pair<std::string, std::string> readOSRelease(const std::filesystem::path& osRelease) {
  std::pair<std::string, std::string> ids;
  std::ifstream in(osRelease);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kMaxLine) break;
    // With a carriage return left in place the closing quote would not be last, and osReleaseValue
    // would keep both.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string_view key(line.data(), eq);
    std::string_view raw = std::string_view(line).substr(eq + 1);
    // A repeated key overwrites the earlier value.
    if (key == "ID") ids.first = osReleaseValue(raw);
    if (key == "ID_LIKE") ids.second = osReleaseValue(raw);
  }
  return ids;
}

// Compares whole words, since a substring search would find "ol" inside "solus". ID rocky with
// ID_LIKE "rhel centos fedora" matches at its first word.
bool isRHEL(std::string_view id, std::string_view idLike) {
  static constexpr std::array<std::string_view, 6> kFamily = {"rhel",  "centos",    "fedora",
                                                              "rocky", "almalinux", "ol"};
  std::string joined = std::string(id) + " " + std::string(idLike);
  std::string_view rest = joined;
  constexpr std::string_view blanks = " \t\n\v\f\r";
  while (!rest.empty()) {
    size_t start = rest.find_first_not_of(blanks);
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // For the last word find_first_of gives npos, so substr takes all that is left.
    std::string_view word = rest.substr(0, rest.find_first_of(blanks));
    if (std::find(kFamily.begin(), kFamily.end(), word) != kFamily.end()) return true;
    rest.remove_prefix(word.size());
  }
  return false;
}

Info detect(const std::filesystem::path& osRelease) {
  auto [id, idLike] = readOSRelease(osRelease);
  return isRHEL(id, idLike) ? rhelProfile() : debianProfile();
}

Info Detect(const HostPaths& paths) {
  static std::once_flag once;
  static Info cached;
  // If detect throws, the flag stays unset and the next call tries again.
  std::call_once(once, [&paths] { cached = detect(paths.osRelease); });
  return cached;
}

}  // namespace quorvane::bind
