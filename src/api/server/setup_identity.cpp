/*
 * Reads the server's name and address from a set-up body and merges them into the zone defaults of
 * a mount point. Reading and saving are separate steps, so a caller can refuse bad values before
 * touching the disk. What serverIdentityOf returns is the form normalizeZoneDefaults gives back,
 * not the raw text.
 */
#include "api/server/setup_identity.hpp"

#include <algorithm>

#include "api/zones/zone_defaults_handlers.hpp"
#include "core/json.hpp"
#include "zones/zone_defaults.hpp"

namespace quorvane::api {

Result<ServerIdentity> serverIdentityOf(std::string_view body) {
  ServerIdentity identity;
  auto value = json::parse(body);
  if (!value || !value->is_object()) return identity;
  const auto& o = value->get_object();
  if (auto* v = o.if_contains("server_name"); v && v->is_string())
    identity.name = std::string(v->get_string());
  if (auto* v = o.if_contains("server_ip"); v && v->is_string())
    identity.address = std::string(v->get_string());
  std::vector<std::string> names;
  if (!identity.name.empty()) names.push_back(identity.name);
  auto normal = normalizeZoneDefaults(names, "", identity.address);
  if (!normal) return std::unexpected(normal.error());
  identity.name = normal->Nameservers.empty() ? "" : normal->Nameservers.front();
  identity.address = normal->ServerIP;
  return identity;
}

Result<void> saveServerIdentity(const std::filesystem::path& mount,
                                const ServerIdentity& identity) {
  // With nothing given, the stored defaults are neither read nor rewritten.
  if (!identity.given()) return {};
  auto defaults = zones::LoadZoneDefaults(mount);
  if (!defaults) return std::unexpected(defaults.error());
  if (!identity.name.empty()) {
    auto& names = defaults->Nameservers;
    // Erasing first keeps the name from appearing twice: [ns1, ns2] with the name ns2 becomes
    // [ns2, ns1].
    names.erase(std::remove(names.begin(), names.end(), identity.name), names.end());
    names.insert(names.begin(), identity.name);
  }
  if (!identity.address.empty()) defaults->ServerIP = identity.address;
  return zones::SaveZoneDefaults(mount, *defaults);
}

}  // namespace quorvane::api
