#pragma once
// A zone's trash of deleted records: deleted-records.json in the zone's
// directory, newest first, at most 50 entries none older than 48 hours at
// the moment of the last append. One process-wide trash lock serialises
// every read-modify-write of any trash file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/time_format.hpp"
#include "zones/model.hpp"

namespace quorvane::zones {

struct DeletedRecord : RecordData {
  std::string ID{};  // content-derived ID at deletion time
  OptionalTime DeletedAt{};
  std::string DeletedBy{};

  friend bool operator==(const DeletedRecord&, const DeletedRecord&) = default;
};

using DeletedRecords = std::vector<DeletedRecord>;

inline constexpr std::string_view kDeletedRecordsFile = "deleted-records.json";
inline constexpr size_t kTrashCapacity = 50;
inline constexpr std::chrono::hours kTrashRetention{48};

// Nothing for a zone name that names no zone (see ZonePath).
std::optional<std::filesystem::path> deletedPath(const std::filesystem::path& mountPoint,
                                                 std::string_view zone);

// Empty (never an error) when the zone has no trash file yet. Entries come
// under their listed IDs: the same ID deleted twice is listed once plain
// and then with a suffix, as in a zone (record_id.hpp).
Result<DeletedRecords> LoadDeleted(const std::filesystem::path& mountPoint, std::string_view zone);

// Adds the record as deleted at `now` by `actingUser`, then drops entries not
// later than now - 48 h and keeps the 50 newest. A trash that cannot be read
// is left untouched.
Result<void> AppendDeleted(const std::filesystem::path& mountPoint, std::string_view zone,
                           std::string_view actingUser, const DNSRecord& record,
                           const Timestamp& now);

// Takes out the entry listed under this ID (see LoadDeleted), as stored.
// Nothing when none matches (file untouched).
Result<std::optional<DeletedRecord>> PopDeleted(const std::filesystem::path& mountPoint,
                                                std::string_view zone, std::string_view id);

// The steps above without the lock; callers hold LockTrash().
[[nodiscard]] std::unique_lock<std::mutex> LockTrash();
Result<DeletedRecords> loadDeletedUnlocked(const std::filesystem::path& mountPoint,
                                           std::string_view zone);
Result<void> saveDeletedUnlocked(const std::filesystem::path& mountPoint, std::string_view zone,
                                 const DeletedRecords& entries);

// The ageing and capping of an append, pure: newest first, entries strictly
// after now - 48 h, at most 50.
DeletedRecords trimDeleted(DeletedRecords entries, const Timestamp& now);

}  // namespace quorvane::zones
