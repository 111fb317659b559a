/*
 * Covers what a zone with update keys needs beyond an ordinary one: a freeze around work on its
 * file, and the removal of its keys. The removal changes two stores, the list of grants and the
 * key file with the secrets, in that order and under one mutex for the whole process.
 */
#include "api/zones/dynamic_zone_step.hpp"

#include "bind/tsig_keys.hpp"
#include "zones/update_policy.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {

std::expected<bind::ZoneFreeze, Refusal> freezeIfDynamic(const std::filesystem::path& mount,
                                                         std::string_view zone,
                                                         const std::filesystem::path& zoneFile) {
  // Without the list nobody can tell whether the zone is dynamic, so a failed read stops the
  // caller instead of going on unfrozen.
  auto keys = zones::LoadUpdateKeys(mount);
  if (!keys) return std::unexpected(fault("reading update keys failed", keys.error()));
  auto frozen = bind::ZoneFreeze::freeze(zones::canonicalZoneName(zone), zoneFile,
                                         zones::isDynamicZone(*keys, zone));
  if (!frozen)
    return std::unexpected(
        refusal("BIND could not freeze the dynamic zone; its journal holds updates the file lacks",
                frozen.error()));
  return std::move(*frozen);
}

}  // namespace quorvane::api

namespace quorvane::api {

// One mutex serves all zones because they share one list. Code that changes the list must hold it
// from load to save, or one save would overwrite another.
std::mutex& updateKeysMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string forgetUpdateKeys(const std::filesystem::path& mount, const std::string& bindUser,
                             std::string_view zone) {
  std::lock_guard lock(updateKeysMutex());
  auto keys = zones::LoadUpdateKeys(mount);
  if (!keys) return "the zone's update keys could not be read: " + keys.error().message;
  std::string origin = zones::canonicalZoneName(zone);
  std::vector<std::string> gone;
  // The predicate also notes the key names, which are needed to find the secrets. Only the copy in
  // memory changes here.
  std::erase_if(keys->keys, [&](const zones::UpdateKey& k) {
    if (k.zone == origin) gone.push_back(k.keyName);
    return k.zone == origin;
  });
  // A zone without keys ends here, so it does not depend on a readable key file.
  if (gone.empty()) return {};
  // Read before anything is saved, so a failure here leaves both stores as they were.
  auto secrets = bind::readKeyFile(keys->keyFile);
  if (!secrets) return "the zone's update keys could not be removed: " + secrets.error().message;
  for (const auto& name : gone) secrets->erase(name);
  // The list first: a secret left without a grant lets nobody change anything.
  if (auto saved = zones::SaveUpdateKeys(mount, *keys); !saved)
    return "the zone's update keys could not be removed: " + saved.error().message;
  if (auto written = bind::writeKeyFile(keys->keyFile, bind::renderKeyFile(*secrets), bindUser);
      !written)
    return "the zone's TSIG secrets stay in " + keys->keyFile.string() + ": " +
           written.error().message;
  return {};
}

}  // namespace quorvane::api
