/*
 * Keeps the deleted records of each zone in a JSON file in the zone's directory. Load, append and
 * pop take the process-wide lock, read the whole file and work on the list in memory; append and
 * pop then write the whole file back. The IDs made distinct for listing are not saved by these
 * functions, so a pop finds its entry by position. The mutex is not recursive: code that already
 * holds LockTrash() must use the Unlocked functions, as LoadDeleted, AppendDeleted and PopDeleted
 * would block on it.
 */
#include "zones/trash.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "core/json.hpp"
#include "core/quote.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/record_id.hpp"
#include "zones/trash_json.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

// The trash lock: one for all zones, held around every read-modify-write.
std::mutex trashMutex;

Result<fs::path> trashFile(const fs::path& mountPoint, std::string_view zone) {
  auto path = deletedPath(mountPoint, zone);
  if (!path) return fail(fmt::format("invalid zone name {}", quoteText(zone)));
  return *path;
}

// Entries without a time (the zero time) sort oldest.
SysNanos instantOf(const DeletedRecord& entry) {
  return entry.DeletedAt ? entry.DeletedAt->instant : SysNanos::min();
}

}  // namespace

std::optional<fs::path> deletedPath(const fs::path& mountPoint, std::string_view zone) {
  auto dir = ZoneDirPath(mountPoint, zone);
  if (!dir) return std::nullopt;
  return *dir / kDeletedRecordsFile;
}

std::unique_lock<std::mutex> LockTrash() {
  return std::unique_lock(trashMutex);
}

Result<DeletedRecords> loadDeletedUnlocked(const fs::path& mountPoint, std::string_view zone) {
  auto path = trashFile(mountPoint, zone);
  if (!path) return std::unexpected(path.error());
  bool notFound = false;
  auto text = sys::readFile(*path, &notFound);
  if (!text) {
    // Only a missing file counts as an empty trash. Any other read failure, like a decoding error
    // below, is returned, so AppendDeleted stops before it could replace the old entries with a
    // list of one.
    if (notFound) return DeletedRecords{};
    return std::unexpected(text.error());
  }
  const std::string context = fmt::format("decoding {}", kDeletedRecordsFile);
  auto parsed = json::parse(*text);
  if (!parsed) return failWrapped(context, parsed.error());
  auto entries = deletedRecordsFromJson(*parsed);
  if (!entries) return failWrapped(context, entries.error());
  return entries;
}

Result<void> saveDeletedUnlocked(const fs::path& mountPoint, std::string_view zone,
                                 const DeletedRecords& entries) {
  auto path = trashFile(mountPoint, zone);
  if (!path) return std::unexpected(path.error());
  if (auto made = sys::makeDirs(path->parent_path(), 0755); !made) {
    return failWrapped("creating zone dir", made.error());
  }
  return sys::writeFileAtomic(*path, json::serializeIndented(toJson(entries)), 0644);
}

DeletedRecords trimDeleted(DeletedRecords entries, const Timestamp& now) {
  const SysNanos cutoff = now.instant - kTrashRetention;
  // The cutoff itself is excluded: with now at noon on the 3rd, an entry deleted at noon on the
  // 1st goes and one a nanosecond later stays. Entries without a time go as well, since
  // SysNanos::min() lies before the cutoff.
  std::erase_if(entries, [&](const DeletedRecord& e) { return instantOf(e) <= cutoff; });
  // Sorting has to come before the cut below, which takes the oldest entries off the end.
  // Stability keeps the order among equal times, which AppendDeleted relies on when it inserts in
  // front.
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const DeletedRecord& a, const DeletedRecord& b) { return instantOf(a) > instantOf(b); });
  if (entries.size() > kTrashCapacity) entries.resize(kTrashCapacity);
  return entries;
}

namespace {

DeletedRecords listedDeleted(DeletedRecords entries) {
  disambiguateIDs(entries);
  return entries;
}

}  // namespace

Result<DeletedRecords> LoadDeleted(const fs::path& mountPoint, std::string_view zone) {
  auto lock = LockTrash();
  auto entries = loadDeletedUnlocked(mountPoint, zone);
  if (!entries) return entries;
  return listedDeleted(std::move(*entries));
}

Result<void> AppendDeleted(const fs::path& mountPoint, std::string_view zone,
                           std::string_view actingUser, const DNSRecord& record,
                           const Timestamp& now) {
  auto lock = LockTrash();
  auto entries = loadDeletedUnlocked(mountPoint, zone);
  if (!entries) return std::unexpected(entries.error());
  // In front, so among equal times the newest deletion still comes first.
  entries->insert(entries->begin(),
                  DeletedRecord{record.data(), record.ID, now, std::string(actingUser)});
  return saveDeletedUnlocked(mountPoint, zone, trimDeleted(std::move(*entries), now));
}

Result<std::optional<DeletedRecord>> PopDeleted(const fs::path& mountPoint, std::string_view zone,
                                                std::string_view id) {
  auto lock = LockTrash();
  auto entries = loadDeletedUnlocked(mountPoint, zone);
  if (!entries) return std::unexpected(entries.error());
  // The ID as listed; the file keeps the IDs the records were deleted under.
  DeletedRecords listed = listedDeleted(*entries);
  auto at = IDIndex::of(listed).find(id);
  if (!at && at.error().kind == ErrorKind::NotFound) return std::optional<DeletedRecord>();
  if (!at) return std::unexpected(at.error());
  // The index was found in the listed copy but is used on the stored list, so disambiguateIDs must
  // leave order and length as they are.
  auto match = entries->begin() + static_cast<std::ptrdiff_t>(*at);
  DeletedRecord taken = std::move(*match);
  entries->erase(match);
  // Saved before the record is handed out: if the write fails, the caller gets the error and not a
  // record that was never taken out of the file.
  if (auto saved = saveDeletedUnlocked(mountPoint, zone, *entries); !saved) {
    return std::unexpected(saved.error());
  }
  return std::optional<DeletedRecord>(std::move(taken));
}

}  // namespace quorvane::zones
