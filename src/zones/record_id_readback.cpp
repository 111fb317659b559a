#include "zones/record_id_readback.hpp"

#include <fmt/format.h>

#include "zones/record_id.hpp"
#include "zones/serial.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {
namespace {

struct Holder {
  std::string ID;
};

// The content IDs of records the writer has not written yet, as the reader
// reads the writer's text of them.
Result<std::vector<std::string>> freshIDs(const Records& fresh, std::string_view zone) {
  Zone settings{.Name = std::string(zone)};
  ZoneParse read =
      parseOwnedZoneText(renderZoneFile(settings, fresh, "", todayLocal()), settings.Name);
  // One record per entry, after an apex NS of the writer's own when the
  // records hold none.
  if (read.error || read.records.size() < fresh.size() || read.records.size() > fresh.size() + 1) {
    return fail(fmt::format("{} records written, {} read back{}", fresh.size(), read.records.size(),
                            read.error ? ": " + read.error->message : ""));
  }
  std::size_t skip = read.records.size() - fresh.size();
  std::vector<std::string> ids;
  ids.reserve(fresh.size());
  for (std::size_t i = skip; i < read.records.size(); ++i) {
    const auto& r = read.records[i];
    ids.push_back(recordID(r.Name, r.Type, r.Value, r.TTL));
  }
  return ids;
}

}  // namespace

Result<std::vector<std::string>> listedIDs(const Records& records, std::string_view zone) {
  // A record read from the file goes back as it was read, so it reads back
  // the same; only the others need the writer's text.
  std::vector<Holder> ids(records.size());
  Records fresh;
  std::vector<std::size_t> freshAt;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    if (r.Read) {
      ids[i].ID = recordID(r.Name, r.Type, r.Value, r.TTL);
    } else {
      fresh.push_back(r);
      freshAt.push_back(i);
    }
  }
  if (!fresh.empty()) {
    auto read = freshIDs(fresh, zone);
    if (!read) return std::unexpected(read.error());
    for (std::size_t j = 0; j < freshAt.size(); ++j) ids[freshAt[j]].ID = std::move((*read)[j]);
  }
  disambiguateIDs(ids);
  std::vector<std::string> out;
  out.reserve(ids.size());
  for (auto& holder : ids) out.push_back(std::move(holder.ID));
  return out;
}

}  // namespace quorvane::zones
