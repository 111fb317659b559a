#pragma once
// A zone's history: every committed version of its file, kept byte for
// byte in ZONE_DIR/history/ beside the zone file (vNNNNNNNN.txt, plus
// index.json listing them oldest first). It lives and dies with the zone
// directory, so a storage move and the backup carry it and a zone delete
// removes it. Callers hold the zone's lock for every change.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/time_format.hpp"

namespace quorvane::zones {

inline constexpr std::string_view kHistoryDirName = "history";
inline constexpr std::string_view kHistoryIndexFile = "index.json";
inline constexpr std::string_view kEditedOutside = "EDITED_OUTSIDE";

// How much history a zone keeps; the oldest versions go first. No
// versions at all turns history off.
struct HistoryBounds {
  std::size_t maxVersions = 100;
  std::uint64_t maxBytes = 50ull * 1024 * 1024;
  bool off() const { return maxVersions == 0; }
};

struct ZoneVersion {
  std::uint64_t version = 0;
  std::string serial;  // as the file states it
  Timestamp at;
  std::string user;
  std::string action;                  // the audit action of the change, or EDITED_OUTSIDE
  std::size_t added = 0, removed = 0;  // records, against the version before
  std::uint64_t bytes = 0;
};

struct ZoneHistory {
  std::uint64_t next = 1;             // numbers are never given twice
  std::vector<ZoneVersion> versions;  // oldest first
  const ZoneVersion* find(std::uint64_t version) const;
};

std::optional<std::filesystem::path> historyDirPath(const std::filesystem::path& mountPoint,
                                                    std::string_view zone);

// Empty when the zone has no history yet.
Result<ZoneHistory> loadHistory(const std::filesystem::path& mountPoint, std::string_view zone);

// The zone text of one version; NotFound when the history does not hold it.
Result<std::string> readVersionText(const std::filesystem::path& mountPoint, std::string_view zone,
                                    std::uint64_t version);

// Who made a version and how.
struct VersionStamp {
  std::string action;
  std::string user;
  Timestamp at;
};

// Keeps `text` as the zone's newest version, unless it is the newest
// already, with its record counts against the version before; then drops
// the oldest versions beyond the bounds. The kept version, if one was.
Result<std::optional<ZoneVersion>> keepVersion(const std::filesystem::path& mountPoint,
                                               std::string_view zone, std::string_view text,
                                               const VersionStamp& stamp,
                                               const HistoryBounds& bounds);

// The whole history of the zone goes; a missing one is fine.
Result<void> removeHistory(const std::filesystem::path& mountPoint, std::string_view zone);

// The versions the bounds drop, oldest first, and the history without them.
std::vector<ZoneVersion> pruneHistory(ZoneHistory& history, const HistoryBounds& bounds);

// The index file's text and back.
std::string encodeHistory(const ZoneHistory& history);
Result<ZoneHistory> decodeHistory(std::string_view text);

}  // namespace quorvane::zones
