#pragma once
// Rendering a whole zone file from the SOA properties and the records, and
// replacing the file atomically with a fresh serial.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "sys/atomic_file.hpp"
#include "zones/model.hpp"
#include "zones/serial.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::zones {

// Fills Nameserver, AdminEmail and DefaultTTL that are empty or 0 from the
// existing file, renders with the next serial and replaces the file. A
// value holding a line break or another control character (tab aside) is
// refused before anything is written.
Result<void> WriteZone(const std::filesystem::path& mountPoint, Zone& zone, const Records& records,
                       CalendarDate today = todayLocal());

// The new zone file complete beside the old one, for a check before it
// replaces it; dropped unless committed.
struct StagedZone {
  sys::StagedFile file;
  std::filesystem::path target;
  Result<void> commit();
};

// WriteZone up to the rename. Refuses a file the reader cannot keep
// exactly (see ZoneParse::notRewritable) with notRewritableError.
Result<StagedZone> stageZone(const std::filesystem::path& mountPoint, Zone& zone,
                             const Records& records, CalendarDate today = todayLocal());
// The same over the file's contents as the caller read them under the zone's
// lock (its records may have been moved out): a large zone is read once.
Result<StagedZone> stageZone(const std::filesystem::path& mountPoint, Zone& zone,
                             const Records& records, const ZoneParse& read,
                             CalendarDate today = todayLocal());

// The message for a file that is not rewritten: the line and what to do.
Error notRewritableError(const NotRewritable& why);

// What the SOA keeps across a rewrite besides its names and serial: its
// timers and, when it differs from $TTL, its own TTL.
struct SOAKeep {
  int64_t refresh = 3600, retry = 900, expire = 604800, minimum = 300;
  std::optional<int64_t> ttl;
};

// Records read from a file and left untouched are written as they were read
// (under their own $ORIGIN); others by the rules of formatValue.
std::string renderZoneFile(const Zone& zone, const Records& records, std::string_view currentSerial,
                           CalendarDate today, const SOAKeep& soa = {});

// Refuses what would break the file's line structure.
Result<void> checkRenderable(const Zone& zone, const Records& records);

// Record data as written in the file.
std::string formatValue(const DNSRecord& record);
std::string formatTXT(std::string_view text);
std::string txtEscape(std::string_view text);
std::string soaRname(std::string_view email);
std::string fqdn(std::string_view name);

// Removes the zone directory and everything in it; a missing one is fine.
Result<void> DeleteZone(const std::filesystem::path& mountPoint, std::string_view zone);

}  // namespace quorvane::zones
