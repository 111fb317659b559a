#include "access/security_settings.hpp"

#include "access/ip_allow.hpp"
#include "access/security_settings_json.hpp"
#include "core/json.hpp"
#include "core/quote.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::security {
namespace {

bool isAddressOrNetwork(const std::string& entry) {
  return access::parseIPAddress(entry) || access::parseCIDR(entry);
}

}  // namespace

Result<void> validateLists(const Settings& settings) {
  for (const auto* list : {&settings.adminLoginWhitelist, &settings.apiKeyWhitelist,
                           &settings.firewallAllowedIPs, &settings.trustedProxies}) {
    for (const auto& entry : entries(*list)) {
      if (!entry.empty() && !isAddressOrNetwork(entry)) {
        return fail("invalid IP/CIDR " + quoteText(entry));
      }
    }
  }
  return {};
}

Settings normalised(Settings settings) {
  if (settings.rateLimitLogin <= 0) settings.rateLimitLogin = kDefaultLoginLimit;
  if (settings.rateLimitAPI <= 0) settings.rateLimitAPI = kDefaultAPILimit;
  return settings;
}

Store::Store(std::filesystem::path path, Settings settings)
    : path_(std::move(path)), settings_(std::move(settings)) {}

Result<std::unique_ptr<Store>> Store::Open(std::filesystem::path path) {
  bool missing = false;
  auto text = sys::readFile(path, &missing);
  if (!text && !missing) return std::unexpected(text.error());
  Settings settings;
  if (text) {
    auto decoded = decodeSettings(*text, Settings{});
    if (!decoded) return failWrapped("decoding " + path.string(), decoded.error());
    settings = std::move(*decoded);
  }
  return std::unique_ptr<Store>(new Store(std::move(path), std::move(settings)));
}

Settings Store::Get() const {
  Settings copy;
  {
    std::shared_lock lock(mutex_);
    copy = settings_;
  }
  for (auto* list : {&copy.adminLoginWhitelist, &copy.apiKeyWhitelist, &copy.firewallAllowedIPs,
                     &copy.trustedProxies}) {
    if (!*list) list->emplace();
  }
  return copy;
}

Result<void> Store::Set(const Settings& settings) {
  if (auto valid = validateLists(settings); !valid) return valid;
  {
    std::unique_lock lock(mutex_);
    settings_ = normalised(settings);
  }
  return writeFile();
}

Result<void> Store::writeFile() const {
  // Encoding under the file lock makes the last write carry the newest settings.
  std::lock_guard fileLock(fileMutex_);
  std::string text;
  {
    std::shared_lock lock(mutex_);
    text = json::serializeIndented(toJson(settings_));
  }
  if (auto dir = sys::makeDirs(path_.parent_path(), 0755); !dir) return dir;
  return sys::writeFileAtomic(path_, text, 0600);
}

}  // namespace quorvane::security
