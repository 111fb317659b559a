// The zone service's storage move: every zone copied to a new directory,
// BIND and the configuration pointed there. The old location stays in force
// until BIND's configuration, checked with the new one, passes and the new
// place is saved; nothing is claimed that did not happen. Once BIND has
// reloaded, the old copies go.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "api/zones/bind_write_access.hpp"
#include "api/zones/local_conf.hpp"
#include "api/zones/zone_service.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/metadata.hpp"
#include "zones/mount_point.hpp"
#include "zones/path_setting.hpp"
#include "zones/storage.hpp"
#include "zones/storage_repair.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace fs = std::filesystem;
namespace {

struct ZoneLocks {
  std::vector<zones::ZoneLockGuard> zones;
  zones::ZoneLockGuard conf;
};

// Every zone change holds its zone's lock (and zones.conf's for
// declarations), so holding all of them keeps changes out while zones copy.
ZoneLocks lockAllZones(const std::vector<std::string>& names) {
  std::vector<std::string> sorted = names;
  std::ranges::sort(sorted);
  ZoneLocks held;
  for (const auto& name : sorted) held.zones.push_back(zones::LockZone(name));
  held.conf = zones::LockZonesConf();
  return held;
}

// Puts named.conf.local back as it was; the text says what could not be undone.
std::string restoreLocal(const fs::path& file, const std::optional<std::string>& previous) {
  if (!previous) {
    std::error_code ec;
    fs::remove(file, ec);
    if (!ec) return {};
    return "; removing " + file.string() + " again failed too: " + ec.message();
  }
  auto restored = sys::writeFileAtomic(file, *previous, 0644);
  if (restored) return {};
  return "; putting " + file.string() + " back failed too: " + restored.error().message;
}

Refusal invalidTarget(std::string error, const Error& why) {
  return refusal(std::move(error), asKind(ErrorKind::Invalid, why));
}

// The target: a directory the path rule allows, created when missing,
// writable, and holding no zone the move would not bring (it would come
// back to life undeclared).
std::optional<Refusal> checkTarget(const std::string& next, const fs::path& serviceDir,
                                   const std::vector<std::string>& moving) {
  if (auto usable = zones::checkPathSetting(next, serviceDir, zones::Presence::MayBeCreated);
      !usable)
    return invalidTarget("invalid mount point", usable.error());
  if (auto made = sys::makeDirs(next, 0755); !made)
    return invalidTarget("cannot create new mount point", made.error());
  if (auto usable = zones::checkPathSetting(next, serviceDir); !usable)
    return invalidTarget("invalid mount point", usable.error());
  if (auto usable = zones::ValidateMountPoint(next); !usable)
    return invalidTarget("new mount point not writable", usable.error());
  auto there = zones::ScanZones(next);
  if (!there) return fault("scan zones failed", there.error());
  std::set<std::string_view> brought(moving.begin(), moving.end());
  for (const auto& name : *there) {
    if (!brought.contains(name))
      return refusal("new mount point holds other zones",
                     Error{fmt::format("{} holds the zone {}, which the current mount point does "
                                       "not; remove it first",
                                       next, name),
                           ErrorKind::Conflict});
  }
  return std::nullopt;
}

// The old copies go once BIND reads the new place, so a later move back
// cannot bring a zone deleted in between back to life.
std::vector<std::string> removeOldCopies(const fs::path& oldMount,
                                         const std::vector<std::string>& names) {
  std::vector<std::string> left;
  for (const auto& name : names) {
    if (auto gone = zones::DeleteZone(oldMount, name); !gone)
      left.push_back(name + ": " + gone.error().message);
  }
  return left;
}

// zones.conf without its "Updated:" line, which changes on every write.
std::string withoutStamp(std::string text) {
  if (auto at = text.find("// Updated: "); at != std::string::npos)
    text.erase(at, text.find('\n', at) - at);
  return text;
}

}  // namespace

std::expected<Migration, Refusal> ZoneService::migrate(const std::string& next,
                                                       const fs::path& bindConfDir,
                                                       const fs::path& serviceDir) {
  // No zone change starts from the old location until the move is done.
  auto storage = zones::HoldStorage();
  if (!storage)
    return std::unexpected(refusal(
        "storage busy",
        Error{"zone changes did not finish in time; nothing moved", ErrorKind::Unavailable}));
  fs::path oldMount = mountPoint();
  if (next == oldMount.string())
    return std::unexpected(invalidTarget("new mount point is same as current", Error{next}));
  auto names = zones::ScanZones(oldMount);
  if (!names) return std::unexpected(fault("scan zones failed", names.error()));
  if (auto refused = checkTarget(next, serviceDir, *names)) return std::unexpected(*refused);

  Migration moved{.from = oldMount.string(), .to = next, .warnings = {}};
  ZoneLocks held = lockAllZones(*names);
  std::error_code ec;
  // The same directory under another spelling: nothing to copy.
  bool sameDir = fs::equivalent(oldMount, next, ec);
  if (sameDir) {
    moved.zones = names->size();
  } else {
    auto done = zones::copyZoneData(oldMount, next, *names);
    if (!done)
      return std::unexpected(fault("copy failed for " + done.error().zone, done.error().error));
    moved.zones = *done;
    // A copy carries no ACL: BIND's user gets its write access back where it signs.
    for (const auto& name : *names) {
      auto file = zones::ZoneFilePath(next, name);
      if (!file || !zones::IsDNSSECEnabled(oldMount, name)) continue;
      auto let = letBindWriteZoneDir(bind_.profile().BindUser, *file);
      if (auto from = zones::ZoneFilePath(oldMount, name); let && from)
        let = keepOwners(from->parent_path(), file->parent_path());
      if (!let)
        moved.warnings.push_back("BIND may not be able to write the signed zone " + name + ": " +
                                 let.error().message);
    }
  }
  std::vector<zones::Zone> declared;
  for (const auto& name : *names) declared.push_back(zones::Zone{.Name = name, .Type = "master"});
  zoneListChanged();
  if (auto conf = writeDeclarations(next, declared); !conf)
    return std::unexpected(fault("zone declarations failed", conf.error()));

  fs::path local = bindConfDir / "named.conf.local";
  bool notFound = false;
  auto read = sys::readFile(local, &notFound);
  if (!read && !notFound)
    return std::unexpected(fault("reading named.conf.local failed", read.error()));
  std::optional<std::string> previous = read ? std::optional(*read) : std::nullopt;
  if (auto written = sys::writeFileAtomic(local, pointLocalConfAt(previous, oldMount, next), 0644);
      !written)
    return std::unexpected(fault("writing named.conf.local failed", written.error()));
  // BIND must accept its configuration with the new place before it is ours.
  if (auto checked = bind::CheckConf(bind_.profile(), bindConfDir.string()); !checked) {
    std::string undo = restoreLocal(local, previous);
    return std::unexpected(refusal(
        undo.empty() ? "BIND rejected the configuration; the zones stay where they were"
                     : "BIND rejected the configuration",
        Error{checked.error().message + undo, ErrorKind::RefusedByBind}, "BIND_CHECKCONF_FAILED"));
  }
  if (auto saved = config_.Set("MOUNT_POINT", next); !saved) {
    std::string undo = restoreLocal(local, previous);
    return std::unexpected(refusal("save failed", Error{saved.error().message + undo}));
  }
  if (auto reloaded = bind_.Reload(); !reloaded) {
    log_.Error("migration: BIND reload failed: {}", reloaded.error().message);
    moved.warnings.push_back(
        "the zones moved and the configuration points to them, but BIND reload failed: " +
        reloaded.error().message + "; the old copies stay in " + oldMount.string());
    return moved;
  }
  if (sameDir) return moved;
  if (auto left = removeOldCopies(oldMount, *names); !left.empty()) {
    log_.Error("migration: old copies left: {}", fmt::join(left, "; "));
    moved.warnings.push_back("some old copies could not be removed: " +
                             fmt::format("{}", fmt::join(left, "; ")));
  }
  return moved;
}

std::vector<std::string> ZoneService::repairAtStart(const fs::path& bindConfDir,
                                                    const fs::path& serviceDir) {
  auto storage = zones::HoldStorage();
  fs::path mount = mountPoint();
  std::vector<std::string> done;
  auto removed = zones::removeStorageLeftovers(mount);
  for (const fs::path& dir : {bindConfDir, serviceDir}) {
    auto more = zones::removeWriteLeftovers(dir);
    removed.insert(removed.end(), more.begin(), more.end());
  }
  for (const auto& path : removed) done.push_back("removed " + path);
  for (auto& failed : letBindWriteSignedZones(mount, bind_.profile().BindUser))
    done.push_back(std::move(failed));
  auto missing = zones::undeclaredZones(mount);
  if (!missing) {
    done.push_back("cannot compare zones.conf with the zone files: " + missing.error().message);
    return done;
  }
  // Declarations written by an earlier version (a zone's own transfer list
  // overrode the server-wide one) are mended by writing them anew.
  bool notFound = false;
  auto before = sys::readFile(zones::ZonesConfPath(mount), &notFound);
  if (missing->empty() && notFound) return done;
  if (auto synced = syncZonesConf(mount); !synced) {
    done.push_back("declaring " + fmt::format("{}", fmt::join(*missing, ", ")) +
                   " failed: " + synced.error().message);
    return done;
  }
  auto after = sys::readFile(zones::ZonesConfPath(mount));
  if (!missing->empty()) {
    done.push_back("declared " + fmt::format("{}", fmt::join(*missing, ", ")));
  } else if (before && after && withoutStamp(*before) == withoutStamp(*after)) {
    return done;
  } else {
    done.push_back("zones.conf written anew");
  }
  if (std::string warning = reloadAll("StartupRepair"); !warning.empty()) done.push_back(warning);
  return done;
}

}  // namespace quorvane::api
