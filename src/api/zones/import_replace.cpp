/*
 * Guards a pasted import over a zone that already exists. wouldReplace builds the refusal;
 * recordsBefore must run before the file is overwritten and trashReplaced after it, since the
 * second compares the earlier records with what the file then holds.
 */
#include "api/zones/import_replace.hpp"

#include <fmt/format.h>

#include "core/time_format.hpp"
#include "zones/target_check.hpp"
#include "zones/trash.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {

Refusal wouldReplace(std::string_view zone, std::size_t records) {
  return refusal("zone already exists",
                 Error{fmt::format("{} exists with {} records; importing replaces them (send "
                                   "\"overwrite\": true to confirm)",
                                   zone, records),
                       ErrorKind::Conflict},
                 "ZONE_IMPORT_REPLACES");
}

// No value means no stored zone, which differs from an empty list: a zone whose file yielded no
// records.
std::optional<zones::Records> recordsBefore(const std::filesystem::path& mount,
                                            std::string_view zone) {
  if (!zones::ZoneExists(mount, zone)) return std::nullopt;
  auto file = zones::ZoneFilePath(mount, zone);
  if (!file) return std::nullopt;
  // What could be read is what can be kept; a partial read still counts.
  return zones::parseZoneFileKeepingPartial(*file).records;
}

std::string trashReplaced(log::Logger& log, const std::filesystem::path& mount,
                          const std::string& zone, const std::string& user,
                          const zones::Records& before) {
  auto file = zones::ZoneFilePath(mount, zone);
  // Without a file path the new list is empty, so every earlier record counts as dropped and goes
  // to the trash.
  zones::Records after =
      file ? zones::parseZoneFileKeepingPartial(*file).records : zones::Records{};
  std::size_t kept = 0, lost = 0;
  std::string why;
  // A failed append does not end the loop. With 5 records before, 2 still present and 1 append
  // failing, kept is 2 and lost is 1, reported as "1 of 3" with the last error's text.
  for (const auto& record : before) {
    if (zones::findSameRecord(after, record, zone)) continue;
    auto trashed = zones::AppendDeleted(mount, zone, user, record, Timestamp::nowLocal());
    if (trashed) {
      ++kept;
      continue;
    }
    log.Error("ImportText {} append deleted: {}", zone, trashed.error().message);
    ++lost;
    why = trashed.error().message;
  }
  // Appending beyond the capacity pushes out earlier entries: a kept count 3 over it means 3
  // records cannot be restored.
  if (lost == 0 && kept > zones::kTrashCapacity)
    return fmt::format(
        "imported; the trash keeps the newest {} entries, so {} of the {} replaced "
        "records cannot be restored from it",
        zones::kTrashCapacity, kept - zones::kTrashCapacity, kept);
  if (lost == 0) return {};
  return fmt::format("imported, but {} of {} replaced records could not be kept in the trash: {}",
                     lost, kept + lost, why);
}

}  // namespace quorvane::api
