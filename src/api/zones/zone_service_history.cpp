// The zone service's history: versions kept around every committed change,
// and a version put back through the change step.

#include <sys/stat.h>

#include <fmt/format.h>

#include <charconv>

#include "api/zones/zone_service.hpp"
#include "sys/make_dirs.hpp"
#include "zones/zone_history.hpp"
#include "zones/zone_history_bounds.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::api {
namespace {

// Who changed a file outside the service is not known.
constexpr std::string_view kOutsideUser = "unknown";

// When the file was last written: the best guess at when a hand edit was made.
Timestamp modifiedAt(const std::filesystem::path& file) {
  struct stat st {};
  // When stat fails, the current time stands in, so the stamp made in keepOutsideEdit still has a
  // time.
  if (::stat(file.c_str(), &st) != 0) return Timestamp::nowLocal();
  SysNanos instant{std::chrono::seconds(st.st_mtim.tv_sec) +
                   std::chrono::nanoseconds(st.st_mtim.tv_nsec)};
  // The offset is looked up for the edit's own instant, not for now: a file edited in summer and
  // found in winter keeps its summer offset.
  return Timestamp{instant, localOffsetAt(instant)};
}

// Accepts only a whole decimal number that fits 32 bits: "2024010101" is taken, while "", "12a"
// and "4294967296" give nullopt.
std::optional<std::uint32_t> serialNumber(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The comparison with the end is needed because from_chars succeeds on "12a" with 12 and merely
  // stops at the "a".
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The highest serial of the current file and of every stored version, so
// the revert's next serial is above all of them and secondaries take it.
std::string highestSerial(const zones::ZoneParse& current, const zones::ZoneHistory& history) {
  std::optional<std::uint32_t> highest;
  // Unreadable serials are passed over instead of failing the revert: "2024010103", "abc" and
  // "2024010105" give 2024010105.
  auto consider = [&](std::string_view serial) {
    if (auto n = serialNumber(serial); n && (!highest || *n > *highest)) highest = n;
  };
  if (current.soa) consider(current.soa->serial);
  for (const auto& v : history.versions) consider(v.serial);
  return highest ? fmt::format("{}", *highest) : std::string();
}

Refusal versionMissing(std::uint64_t version) {
  return refusal("version not found", Error{fmt::format("{}", version), ErrorKind::NotFound});
}

}  // namespace

// The revert, create, remove and import steps call this under the zone's lock and before they
// change the file, so the text as found can be stored first. It returns nothing: trouble with the
// history is logged and does not stop the change.
void ZoneService::keepOutsideEdit(std::string_view zone) {
  auto mount = mountPoint();
  auto file = zones::ZoneFilePath(mount, zone);
  if (!file) return;
  bool notFound = false;
  auto text = sys::readFile(*file, &notFound);
  // Only a file that is really missing clears the history. A file that exists but cannot be read
  // must not cost the zone its versions.
  if (!text && notFound) {
    // Left by a zone whose file went: a new zone of that name starts afresh.
    if (auto gone = zones::removeHistory(mount, zone); !gone)
      log_.Error("history of {}: {}", zone, gone.error().message);
    return;
  }
  // Looked at after the missing-file branch, so a removed zone's history goes even when history is
  // switched off.
  zones::HistoryBounds bounds = zones::historyBoundsOf(config_);
  if (bounds.off()) return;
  if (!text) {
    log_.Error("history of {}: {}", zone, text.error().message);
    return;
  }
  zones::VersionStamp stamp{.action = std::string(zones::kEditedOutside),
                            .user = std::string(kOutsideUser),
                            .at = modifiedAt(*file)};
  if (auto kept = zones::keepVersion(mount, zone, *text, stamp, bounds); !kept)
    log_.Error("history of {}: keeping the file as found: {}", zone, kept.error().message);
}

// Reads the file back from disk, so the version holds what was really written. An empty result
// means there is nothing to report; otherwise the text is a warning, since the change is already
// saved and can no longer be refused.
std::string ZoneService::keepCommitted(std::string_view zone, std::string_view action,
                                       const Actor& actor) {
  zones::HistoryBounds bounds = zones::historyBoundsOf(config_);
  auto mount = mountPoint();
  auto file = zones::ZoneFilePath(mount, zone);
  if (bounds.off() || !file) return {};
  bool notFound = false;
  auto text = sys::readFile(*file, &notFound);
  if (!text && notFound) return {};  // the change removed the zone
  // A read error is put into the same result type as a failed keepVersion, so both reach the one
  // log line and warning below.
  Result<std::optional<zones::ZoneVersion>> kept =
      text ? zones::keepVersion(
                 mount, zone, *text,
                 {.action = std::string(action), .user = actor.user, .at = Timestamp::nowLocal()},
                 bounds)
           : std::unexpected(text.error());
  if (kept) return {};
  log_.Error("history of {}: {}", zone, kept.error().message);
  return "the change is saved, but the zone history could not keep it: " + kept.error().message;
}

ZoneOutcome ZoneService::revert(const Actor& actor, std::string_view id, std::uint64_t version) {
  // Taken before mountPoint() is read, so a storage move, which needs HoldStorage, cannot change
  // the directory halfway through.
  auto storage = zones::ShareStorage();
  auto mount = mountPoint();
  auto locked = lockExistingZone(mount, id);
  if (!locked) return std::unexpected(std::move(locked.error()));
  std::string zone = zones::canonicalZoneName(id);
  // Must come before loadHistory: a hand edit kept here is then in the loaded list, and its serial
  // counts in highestSerial.
  keepOutsideEdit(zone);
  auto history = zones::loadHistory(mount, zone);
  if (!history) return std::unexpected(fault("read history failed", history.error()));
  auto text = zones::readVersionText(mount, zone, version);
  if (!text && text.error().kind == ErrorKind::NotFound)
    return std::unexpected(versionMissing(version));
  if (!text) return std::unexpected(fault("read history failed", text.error()));

  zones::ZoneParse target = zones::parseOwnedZoneText(std::move(*text), zone);
  if (target.error) return std::unexpected(fault("read history failed", *target.error));
  if (target.notRewritable)
    return std::unexpected(
        refusal("zone file cannot be rewritten",
                asKind(ErrorKind::Conflict, zones::notRewritableError(*target.notRewritable)),
                "ZONE_NOT_REWRITABLE"));
  // The version's SOA settings and timers, under a serial above every earlier one.
  auto current = zones::parseZoneFileKeepingPartial(locked->file);
  // A version without an SOA gets an empty one, so that the serial has somewhere to go.
  if (!target.soa) target.soa = zones::SOAFacts{};
  // With a version at 2024010101 and the current file at 2024010107, the commit starts from
  // 2024010107.
  target.soa->serial = highestSerial(current, *history);

  zones::Zone settings{.Name = zone, .Type = "master"};
  auto committed = commitFile(settings, target.records, "revert failed", {}, &target);
  if (!committed) return std::unexpected(std::move(committed.error()));
  // The records can be moved out only now, because commitFile above still needed them.
  ZoneEdit edit{.records = std::move(target.records),
                .auditAction = "REVERT_ZONE",
                .audit = {.zone = zone, .detail = fmt::format("reverted to version {}", version)},
                .event = webhooks::Event{.event = "zone.reverted"}};
  if (!committed->empty()) edit.warnings.push_back(std::move(*committed));
  Committed done = finish(actor, id, ZoneScope::File, "RevertZone", std::move(edit));
  // The zone's lock leaves with the result instead of ending at the return.
  done.lock = keep(std::move(locked->guard));
  return done;
}

}  // namespace quorvane::api
