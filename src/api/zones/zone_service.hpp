#pragma once
// The zone service: the one owner of every zone change — records, settings,
// create, delete, DNSSEC switching, import and storage moves. Each change
// goes through one step: lock, read, change, render, check with BIND,
// commit, reload, audit, announce. Results know nothing of HTTP; handlers
// translate them (zone_answers.hpp).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/common/actor.hpp"
#include "bind/service_manager.hpp"
#include "bind/zone_check.hpp"
#include "core/error.hpp"
#include "core/logger.hpp"
#include "metrics/service_metrics.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"
#include "store/config_store.hpp"
#include "zones/model.hpp"
#include "zones/zone_list_cache.hpp"
#include "zones/zone_locks.hpp"

namespace quorvane::zones {
struct ZoneParse;
}  // namespace quorvane::zones

namespace quorvane::bind {
class OptionsStore;
}  // namespace quorvane::bind

namespace quorvane::replication {
class Replication;
}  // namespace quorvane::replication

namespace quorvane::api {

class ChangeQueue;
struct QueuedChange;

// Why a change did not happen: the envelope's "error" text, the cause (its
// kind gives the status) and the code the answer names, when it names one.
struct Refusal {
  std::string error;
  Error cause;
  std::string_view code{};
  std::vector<std::string> details{};  // a checker's own lines, when one refused
};

Refusal refusal(std::string error, Error cause, std::string_view code = {});
// A failure of this host or service, whatever the cause's kind: a file
// missing in the middle of our own step is no "not found" to the caller.
Refusal fault(std::string error, Error cause);
// "zone not found" with the id, code ZONE_NOT_FOUND.
Refusal zoneMissing(std::string_view id);
// "invalid request" with the cause as Invalid.
Refusal invalidInput(Error why);

// What a change touched in BIND's view: one zone's file, the set of
// declared zones (zones.conf) as well (perhaps with the added declaration
// already passed by named-checkconf), or the files of several zones and
// perhaps the declarations (BIND reloads them all). The reload follows.
enum class ZoneScope { File, Declarations, CheckedDeclarations, Everything };

// What a change made of a zone and what to record of it.
struct ZoneEdit {
  zones::Records records{};
  zones::Zone settings{};  // SOA settings to write; empty ones keep the file's
  std::string auditAction{};
  audit::Entry audit{};
  std::optional<webhooks::Event> event{};  // zone, actor and time filled by the step
  std::vector<std::string> warnings{};     // the change's own, before the check's and reload's
  // Runs once the file is committed; a text it returns becomes a warning.
  std::function<std::string()> afterCommit{};
  std::function<void()> ifNotCommitted{};  // undoes what the change did outside the file
};

// A change that happened: what to tell, and the zone's lock, to be let go
// only once the answer is on the wire, so no other change of the zone can
// slip in before the client has seen this one.
struct Committed {
  std::vector<std::string> warnings;
  std::shared_ptr<zones::ZoneLockGuard> lock;
};
using ZoneOutcome = std::expected<Committed, Refusal>;

// The records as read (with the changes queued before it in the same step
// applied); the change may refuse. It may run more than once, from scratch
// each time: when the step of several changes fails BIND's check, each is
// applied again on its own. What it did outside the records before such a
// rerun is undone through ifNotCommitted.
using ZoneChangeFn = std::function<std::expected<ZoneEdit, Refusal>(zones::Records)>;

// The failure texts and reload label of one kind of change.
struct ChangeTexts {
  std::string_view caller{};  // "CreateRecord", names the reload in logs
  std::string_view readFailed = "read zone failed";
  std::string_view writeFailed = "write zone failed";
  bool missingIsEmpty = false;  // a file gone after the existence check reads as no records
};

// A zone to create: the validated name, its settings, and the records
// written beside the SOA.
struct NewZone {
  zones::Zone zone;
  zones::Records records;
  std::vector<std::string> warnings;
  bool useDefaults = false;  // the records came from the zone defaults
};

// The storage moved: how many zones, from where to where.
struct Migration {
  std::size_t zones = 0;
  std::string from, to;
  std::vector<std::string> warnings;
};

class ZoneService {
 public:
  ZoneService(log::Logger& log, bind::Manager& bind, config::Store& config, audit::Logger* audit,
              webhooks::Store* webhooks);
  ~ZoneService();
  ZoneService(const ZoneService&) = delete;
  ZoneService& operator=(const ZoneService&) = delete;

  // The zone storage directory: MOUNT_POINT, or "/data/zones".
  std::filesystem::path mountPoint() const;
  log::Logger& logger() const { return log_; }
  // Phase timings, BIND failures and record counts go there from now on.
  void countInto(metrics::ServiceMetrics& metrics) { metrics_ = &metrics; }
  // Declarations carry the secondaries' clauses and the catalog zone from now on.
  void replicateWith(replication::Replication& replication, const bind::OptionsStore& options) {
    replication_ = &replication;
    options_ = &options;
  }

  // Lock and read the existing zone `id`, apply the change, then write,
  // check, commit and tell. Changes of the zone that queue while one is in
  // progress are applied together by the next step, each answered as it
  // would have been alone. A file the reader cannot keep is refused 409
  // "ZONE_NOT_REWRITABLE"; one BIND refuses 400 "ZONE_REJECTED" with the
  // file unchanged (unless the file on disk already failed, then it is
  // committed with the warning).
  ZoneOutcome change(const Actor& actor, std::string_view id, const ChangeTexts& texts,
                     const ZoneChangeFn& change);

  // Changes of the zone waiting for its next step.
  std::size_t queuedChanges(std::string_view id);

  // Writes, checks and declares a new zone; on any failure nothing stays.
  ZoneOutcome create(const Actor& actor, NewZone zone);
  // Undeclares and removes a zone.
  ZoneOutcome remove(const Actor& actor, std::string_view id);
  // Turns inline signing on or off.
  ZoneOutcome switchSigning(const Actor& actor, std::string_view id, bool enable);
  // Creates one zone from pasted text, or replaces a stored one when
  // `overwrite` says so (its dropped records go to the trash). `name` is
  // validated.
  ZoneOutcome importText(const Actor& actor, const std::string& name, std::string_view content,
                         bool overwrite = false);
  // Copies every zone to `to`, points BIND and the configuration there,
  // then removes the old copies. `serviceDir` is off limits as a target.
  // Zone changes in flight get zones::kStorageHoldLimit to finish, else 503.
  std::expected<Migration, Refusal> migrate(const std::string& to,
                                            const std::filesystem::path& bindConfDir,
                                            const std::filesystem::path& serviceDir);

  // After a kill: removes the service's own leftovers (temporary files of
  // atomic writes, empty zone directories) in the storage, in `bindConfDir`
  // and in `serviceDir`, declares every zone file zones.conf lacks and has
  // BIND read the list again. One line per thing done, for the log.
  std::vector<std::string> repairAtStart(const std::filesystem::path& bindConfDir,
                                         const std::filesystem::path& serviceDir);

  // Render, check and commit a zone's file. On success the warning (empty
  // when none) of a file that already failed. `hint`, when given, follows a
  // rejection that names a missing address. `read`, when given, is the file
  // as read under the zone's lock, so it is not read again.
  std::expected<std::string, Refusal> commitFile(zones::Zone& settings,
                                                 const zones::Records& records,
                                                 std::string_view writeFailed,
                                                 std::string_view hint = {},
                                                 const zones::ZoneParse* read = nullptr);

  // Reload as the scope needs, audit and announce a committed change; the
  // reload's failure joins the warnings.
  Committed finish(const Actor& actor, std::string_view zone, ZoneScope scope,
                   std::string_view caller, ZoneEdit edit);

  // Adds glue for in-zone name servers; returns the records and warnings.
  std::pair<zones::Records, std::vector<std::string>> applyAutoGlue(zones::Records records,
                                                                    std::string_view zone);
  // The zones on disk, scanned once while nothing changes the list.
  Result<zones::ZoneNames> zoneNames(const std::filesystem::path& mount) {
    return zoneList_.names(mount);
  }
  // The zone list changed: the next look scans.
  void zoneListChanged() { zoneList_.forget(); }
  // Regenerates zones.conf from the zones on disk, under its lock.
  Result<void> syncZonesConf(const std::filesystem::path& mount);
  // zones.conf for exactly these zones, with what replication adds (and its
  // catalog zone rewritten). The caller holds the zones.conf lock.
  Result<void> writeDeclarations(const std::filesystem::path& mount,
                                 const std::vector<zones::Zone>& zones);
  // The declarations again after a replication change: regenerated, checked
  // with named-checkconf (a rejection is refused; the caller puts its own
  // change back and calls this again), then BIND reconfigured. The warnings.
  std::expected<std::vector<std::string>, Refusal> redeclare(std::string_view caller);
  // BIND's configuration checked with the zone declared: where BIND's own
  // configuration (not zones.conf) already declares it, declaring it again
  // would stop every later reload. Nothing is checked for a stored zone.
  bind::DeclarationCheck checkDeclaration(const std::filesystem::path& mount,
                                          std::string_view zone);

  // The zone history (zone_service_history.cpp). At the start of a change,
  // under the zone's lock: a file edited outside the service becomes a
  // version of its own; a zone without a file keeps no history.
  void keepOutsideEdit(std::string_view zone);
  // Right after a commit: the file as committed becomes the newest version.
  // The text, when not empty, is the warning that it could not.
  std::string keepCommitted(std::string_view zone, std::string_view action, const Actor& actor);
  // Puts a stored version back through the change step: checked by BIND,
  // with a serial above every earlier one, audited and announced.
  ZoneOutcome revert(const Actor& actor, std::string_view id, std::uint64_t version);

  void audit(const Actor& actor, std::string_view action, audit::Entry entry = {});
  void announce(const Actor& actor, std::string_view event, std::string zone,
                std::optional<webhooks::RecordPayload> record = std::nullopt);

  // The check-names policy named applies to primary zones: "fail" unless
  // BIND's options say "warn" or "ignore".
  std::string checkNamesPolicy() const;

 private:
  // The step of changes queued for one zone (see change_queue.hpp).
  std::vector<ZoneOutcome> changeQueued(
      const QueuedChange& leading, const std::function<std::vector<const QueuedChange*>()>& take);
  ZoneOutcome changeAlone(const QueuedChange& queued, const std::filesystem::path& file,
                          const std::shared_ptr<zones::ZoneLockGuard>& lock);
  // Empty when the changes must be applied one by one instead.
  std::optional<std::vector<ZoneOutcome>> changeTogether(
      const std::vector<const QueuedChange*>& batch, const std::filesystem::path& file,
      const std::shared_ptr<zones::ZoneLockGuard>& lock);
  // The reload a change of this scope needs: empty, or the warning.
  std::string reloadFor(ZoneScope scope, std::string_view zone, std::string_view caller,
                        std::size_t records);
  // Audit and announce a change.
  Committed tell(const Actor& actor, std::string_view zone, ZoneEdit edit);

  // Empty text when BIND took the change, else the warning.
  std::string reloadAll(std::string_view caller);
  std::string reconfigure(std::string_view caller, bind::Manager::ConfCheck check);
  std::string reloadZone(std::string_view caller, std::string_view zone, std::size_t records);

  log::Logger& log_;
  bind::Manager& bind_;
  config::Store& config_;
  audit::Logger* audit_;       // null: nothing is audited
  webhooks::Store* webhooks_;  // null: nothing is announced
  metrics::ServiceMetrics* metrics_ = nullptr;
  std::unique_ptr<ChangeQueue> queue_;
  zones::ZoneListCache zoneList_;
  replication::Replication* replication_ = nullptr;  // null: no secondaries
  const bind::OptionsStore* options_ = nullptr;
  // Has BIND load the catalog zone again when its members changed.
  std::string reloadCatalog(std::string_view caller);
  metrics::Histogram* phase(metrics::ZonePhase which) {
    return metrics_ ? metrics_->zonePhases[which] : nullptr;
  }
  void counted(const std::string& zone, std::size_t records);
  void reloadFailed() {
    if (metrics_) metrics_->bindReloadFailures.inc();
  }
};

// The zone's lock, taken before its existence is checked; a name that could
// leave the mount point names no zone and takes no lock.
struct LockedZone {
  zones::ZoneLockGuard guard;
  std::filesystem::path file;
};
std::expected<LockedZone, Refusal> lockExistingZone(const std::filesystem::path& mount,
                                                    std::string_view id);

// The lock kept until the answer is written.
std::shared_ptr<zones::ZoneLockGuard> keep(zones::ZoneLockGuard guard);

}  // namespace quorvane::api
