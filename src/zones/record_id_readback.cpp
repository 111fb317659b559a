#include "zones/record_id_readback.hpp"

#include <fmt/format.h>

#include "zones/serial.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {

Result<std::vector<std::string>> listedIDs(const Records& records, std::string_view zone) {
  Zone settings{.Name = std::string(zone)};
  std::string text = renderZoneFile(settings, records, "", todayLocal());
  ZoneParse read = parseOwnedZoneText(std::move(text), settings.Name);
  // The writer puts one record per entry, after an apex NS of its own when
  // the records hold none.
  if (read.error || read.records.size() < records.size() ||
      read.records.size() > records.size() + 1) {
    return fail(fmt::format("{} records written, {} read back{}", records.size(),
                            read.records.size(), read.error ? ": " + read.error->message : ""));
  }
  std::size_t skip = read.records.size() - records.size();
  std::vector<std::string> ids;
  ids.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    ids.push_back(std::move(read.records[skip + i].ID));
  return ids;
}

}  // namespace quorvane::zones
