/*
 * Keeps one Settings value in memory and in a file. Open decodes the file over the defaults, Get
 * hands out a copy, and Set runs validateLists first and then stores the normalised value through
 * settings_.update. Set replaces the whole value, so a caller changing one member starts from what
 * Get returns.
 */
#include "access/security_settings.hpp"

#include "access/ip_allow.hpp"
#include "access/security_settings_json.hpp"
#include "core/json.hpp"
#include "core/quote.hpp"

namespace quorvane::security {
namespace {

bool isAddressOrNetwork(const std::string& entry) {
  return access::parseIPAddress(entry) || access::parseCIDR(entry);
}

}  // namespace

Result<void> validateLists(const Settings& settings) {
  for (const auto* list :
       {&settings.adminLoginWhitelist, &settings.apiKeyWhitelist, &settings.firewallAllowedIPs,
        &settings.trustedProxies, &settings.metricsAllowedIPs}) {
    for (const auto& entry : entries(*list)) {
      // An empty entry passes: readList turns a JSON null inside a list into one.
      if (!entry.empty() && !isAddressOrNetwork(entry)) {
        return fail(ErrorKind::Invalid, "invalid IP/CIDR " + quoteText(entry));
      }
    }
  }
  return {};
}

Settings normalised(Settings settings) {
  // A login limit of -3 becomes 5 and an API limit of 0 becomes 60; positive values stay.
  if (settings.rateLimitLogin <= 0) settings.rateLimitLogin = kDefaultLoginLimit;
  if (settings.rateLimitAPI <= 0) settings.rateLimitAPI = kDefaultAPILimit;
  return settings;
}

Store::Store(std::filesystem::path path, Settings settings)
    : settings_(
          {std::move(path), 0600},
          [](const Settings& s) { return json::serializeIndented(toJson(s)); },
          std::move(settings)) {}

Result<std::unique_ptr<Store>> Store::Open(std::filesystem::path path) {
  auto settings = store::loadStoreFile(
      path, Settings{}, [](std::string_view text) { return decodeSettings(text, Settings{}); });
  if (!settings) return std::unexpected(settings.error());
  // The constructor is private, so make_unique cannot reach it; path is moved only here, after
  // loading has used it.
  return std::unique_ptr<Store>(new Store(std::move(path), std::move(*settings)));
}

Settings Store::Get() const {
  Settings copy = settings_.copy();
  for (auto* list : {&copy.adminLoginWhitelist, &copy.apiKeyWhitelist, &copy.firewallAllowedIPs,
                     &copy.trustedProxies, &copy.metricsAllowedIPs}) {
    if (!*list) list->emplace();
  }
  return copy;
}

Result<void> Store::Set(const Settings& settings) {
  if (auto valid = validateLists(settings); !valid) return valid;
  return settings_.update([&settings](Settings& stored) -> Result<void> {
    stored = normalised(settings);
    return {};
  });
}

}  // namespace quorvane::security
