#pragma once
// Security settings: rate limits, allow lists and the firewall switch, kept
// in memory and mirrored to one JSON file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "store/file_backed.hpp"

namespace quorvane::security {

inline constexpr std::int64_t kDefaultLoginLimit = 5;
inline constexpr std::int64_t kDefaultAPILimit = 60;

using AddressList = std::optional<std::vector<std::string>>;  // absent: never given

struct Settings {
  bool rateLimitEnabled = true;
  std::int64_t rateLimitLogin = kDefaultLoginLimit;  // requests per minute
  std::int64_t rateLimitAPI = kDefaultAPILimit;      // requests per minute
  AddressList adminLoginWhitelist;
  AddressList apiKeyWhitelist;
  bool firewallEnabled = false;
  AddressList firewallAllowedIPs;
  // Reverse proxies whose X-Forwarded-For names the client; empty: none.
  AddressList trustedProxies;
  // Prometheus scrapers allowed to read /metrics without credentials; empty: none.
  AddressList metricsAllowedIPs;

  // All members false, 0 or absent: the base of an update, which replaces
  // every member.
  static Settings empty() { return Settings{false, 0, 0, {}, {}, false, {}, {}, {}}; }
};

// An entry's list, empty when absent.
inline const std::vector<std::string>& entries(const AddressList& list) {
  static const std::vector<std::string> kNone;
  return list ? *list : kNone;
}

// The first non-empty entry of the four lists that is neither an address
// nor a network fails with "invalid IP/CIDR <quoted entry>".
Result<void> validateLists(const Settings& settings);

// Limits of 0 or less become their defaults.
Settings normalised(Settings settings);

class Store {
 public:
  // Starts from the defaults and loads the file over them; a missing file
  // keeps the defaults. Values read are not normalised.
  static Result<std::unique_ptr<Store>> Open(std::filesystem::path path);

  // A copy; absent lists come back as empty lists.
  Settings Get() const;
  // Validates, normalises and writes the file; the new settings are in
  // force once it is written. Bad input or a failed write changes nothing.
  Result<void> Set(const Settings& settings);

  const std::filesystem::path& path() const { return settings_.path(); }

 private:
  Store(std::filesystem::path path, Settings settings);

  store::FileBacked<Settings> settings_;
};

}  // namespace quorvane::security
