// The zone service's storage move: every zone copied to a new directory,
// BIND and the configuration pointed there. The old location stays in force
// until BIND's configuration, checked with the new one, passes and the new
// place is saved; nothing is claimed that did not happen.

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "api/zones/zone_service.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/mount_point.hpp"
#include "zones/storage.hpp"
#include "zones/zone_paths.hpp"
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

std::string localDeclarations(const std::string& mount) {
  return fmt::format(
      "// Quorvane DNS Manager - Local Zone Declarations\n// Zone files stored at: {}\n\n"
      "include \"{}/zones.conf\";\n",
      mount, mount);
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

}  // namespace

std::expected<Migration, Refusal> ZoneService::migrate(const std::string& next,
                                                       const fs::path& bindConfDir) {
  // No zone change starts from the old location until the move is done.
  auto storage = zones::HoldStorage();
  fs::path oldMount = mountPoint();
  if (next == oldMount.string())
    return std::unexpected(invalidTarget("new mount point is same as current", Error{next}));
  if (auto usable = zones::checkBindConfigPath(next); !usable)
    return std::unexpected(invalidTarget("invalid mount point", usable.error()));
  if (auto made = sys::makeDirs(next, 0755); !made)
    return std::unexpected(invalidTarget("cannot create new mount point", made.error()));
  if (auto usable = zones::ValidateMountPoint(next); !usable)
    return std::unexpected(invalidTarget("new mount point not writable", usable.error()));
  auto names = zones::ScanZones(oldMount);
  if (!names) return std::unexpected(fault("scan zones failed", names.error()));

  Migration moved{.from = oldMount.string(), .to = next};
  ZoneLocks held = lockAllZones(*names);
  std::error_code ec;
  // The same directory under another spelling: nothing to copy.
  if (fs::equivalent(oldMount, next, ec)) {
    moved.zones = names->size();
  } else {
    auto done = zones::copyZoneData(oldMount, next, *names);
    if (!done)
      return std::unexpected(fault("copy failed for " + done.error().zone, done.error().error));
    moved.zones = *done;
  }
  std::vector<zones::Zone> declared;
  for (const auto& name : *names) declared.push_back(zones::Zone{.Name = name, .Type = "master"});
  if (auto conf = zones::UpdateZonesConf(next, declared); !conf)
    return std::unexpected(fault("zone declarations failed", conf.error()));

  fs::path local = bindConfDir / "named.conf.local";
  bool notFound = false;
  auto read = sys::readFile(local, &notFound);
  if (!read && !notFound)
    return std::unexpected(fault("reading named.conf.local failed", read.error()));
  std::optional<std::string> previous = read ? std::optional(*read) : std::nullopt;
  if (auto written = sys::writeFileAtomic(local, localDeclarations(next), 0644); !written)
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
        reloaded.error().message);
  }
  return moved;
}

}  // namespace quorvane::api
