#include "api/zones/initial_records.hpp"

#include <fmt/format.h>

#include <charconv>

#include "api/common/handler_context.hpp"
#include "bind/zone_check.hpp"
#include "bind/zone_serving.hpp"
#include "zones/glue.hpp"
#include "zones/zone_defaults.hpp"
#include "zones/zone_locks.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

std::string withoutTrailingDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

zones::Records initialRecordsFromDefaults(std::string_view zone,
                                          const std::vector<std::string>& nameservers,
                                          std::string_view, std::string_view serverIP) {
  zones::Records records;
  for (const auto& ns : nameservers)
    records.push_back(zones::DNSRecord{
        {.Name = "@", .Type = "NS", .Value = withoutTrailingDot(ns), .TTL = 3600}});
  if (!serverIP.empty())
    for (const auto& ns : nameservers)
      records = zones::EnsureGlue(std::move(records), zone, ns, serverIP).records;
  return records;
}

bool hasGlueA(const zones::Records& records, std::string_view host, std::string_view zone) {
  if (!zones::IsInZone(host, zone)) return false;
  std::string name = zones::RelativeName(host, zone);
  for (const auto& record : records)
    if (record.Type == "A" && record.Name == name) return true;
  return false;
}

std::string H::reloadBind(std::string_view caller) {
  auto reloaded = Bind.Reload();
  if (reloaded) return {};
  Log.Error("{}: bind reload failed: {}", caller, reloaded.error().message);
  return "zone written but BIND reload failed: " + reloaded.error().message;
}

std::string H::reconfigureBind(std::string_view caller, bind::Manager::ConfCheck check) {
  auto reconfigured = Bind.Reconfigure(check);
  if (reconfigured) return {};
  Log.Error("{}: bind reload failed: {}", caller, reconfigured.error().message);
  return "zone written but BIND reload failed: " + reconfigured.error().message;
}

std::string H::reloadZone(std::string_view caller, std::string_view zone, std::size_t records) {
  auto reloaded = Bind.ReloadZone(std::string(zone));
  if (!reloaded) {
    Log.Error("{}: bind reload failed: {}", caller, reloaded.error().message);
    return "zone written but BIND reload failed: " + reloaded.error().message;
  }
  // Only rndc's reload is known to load this zone now; the service reload
  // path keeps its old meaning of "reload requested".
  if (*reloaded != bind::Manager::Reloaded::ZoneAlone) return {};
  if (records > bind::kServedWaitMaxRecords)
    return fmt::format(
        "BIND is loading the zone ({} records): the change is saved and is served "
        "once the load ends",
        records);
  auto file = zones::ZoneFilePath(mountPoint(), zone);
  std::uint32_t serial = 0;
  std::string text = file ? zones::ParseCurrentSerial(*file) : std::string();
  auto [end, parsed] = std::from_chars(text.data(), text.data() + text.size(), serial);
  if (text.empty() || parsed != std::errc() || end != text.data() + text.size()) return {};
  bind::ServingWait wait;
  if (bind::waitUntilServed(zone, serial, wait)) return {};
  return fmt::format(
      "BIND did not serve serial {} within {} ms: the change is saved; see BIND's log", serial,
      wait.limit.count());
}

Result<void> H::syncZonesConf(const std::filesystem::path& mount) {
  auto lock = zones::LockZonesConf();
  auto names = zones::ScanZones(mount);
  if (!names) return std::unexpected(names.error());
  std::vector<zones::Zone> declared;
  declared.reserve(names->size());
  for (const auto& name : *names) declared.push_back(zones::Zone{.Name = name, .Type = "master"});
  return zones::UpdateZonesConf(mount, declared);
}

std::pair<zones::Records, std::vector<std::string>> H::applyAutoGlue(zones::Records records,
                                                                     std::string_view zone) {
  auto defaults = zones::LoadZoneDefaults(mountPoint());
  if (!defaults) {
    Log.Error("applyAutoGlue: load defaults: {}", defaults.error().message);
    return {std::move(records), {}};
  }
  std::vector<std::string> warnings;
  bool glueMissing = false;
  size_t passedIn = records.size();
  for (size_t i = 0; i < passedIn; ++i) {
    if (records[i].Type != "NS") continue;
    std::string host = records[i].Value;
    if (!defaults->ServerIP.empty()) {
      auto outcome = zones::EnsureGlue(std::move(records), zone, host, defaults->ServerIP);
      records = std::move(outcome.records);
      if (outcome.result.Created)
        warnings.push_back(fmt::format("auto-created glue A record {}.{} → {} (in-zone NS target)",
                                       outcome.result.Name, zone, defaults->ServerIP));
    } else if (zones::IsInZone(host, zone) && !hasGlueA(records, host, zone)) {
      glueMissing = true;
    }
  }
  if (glueMissing) warnings.emplace_back(kMissingGlueWarning);
  return {std::move(records), std::move(warnings)};
}

bind::DeclarationCheck H::checkDeclaration(const std::filesystem::path& mount,
                                           std::string_view zone) {
  auto file = zones::ZoneFilePath(mount, zone);
  // A stored zone is declared by zones.conf, which is ours.
  if (!file || zones::ZoneExists(mount, zone)) return {};
  return bind::CheckNewDeclaration(bind::checkedConfFile(Bind.profile(), Bind.confPath()),
                                   zones::ZonesConfPath(mount), zones::canonicalZoneName(zone),
                                   *file);
}

std::string H::checkZoneFile(const std::filesystem::path& mount, std::string_view zone) {
  auto file = zones::ZoneFilePath(mount, zone);
  if (!file) return {};
  auto checked = bind::CheckZoneFile(zones::canonicalZoneName(zone), *file);
  if (checked) return {};
  return "named-checkzone rejected the zone: " + checked.error().message;
}

}  // namespace quorvane::api
