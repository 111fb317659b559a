#pragma once
// What the service knows of replication: where secondaries find this server
// and the catalog zone, and the secondaries themselves. Secrets live only in
// the key files BIND reads.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::replication {

inline constexpr std::string_view kDefaultCatalogZone = "catalog.quorvane.invalid";

struct Settings {
  std::string catalogZone{kDefaultCatalogZone};
  std::vector<std::string> primaryAddresses{};  // canonical IP literals

  friend bool operator==(const Settings&, const Settings&) = default;
};

struct Secondary {
  std::string id{};  // 16 lower-case hex digits
  std::string name{};
  std::string address{};  // canonical IP literal
  std::uint16_t port = 53;
  std::string keyName{};
  std::string createdAt{};  // RFC 3339, UTC

  friend bool operator==(const Secondary&, const Secondary&) = default;
};

}  // namespace quorvane::replication
