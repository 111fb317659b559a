/*
 * Answers the record listing for one named zone or for all zones found under the mount point. Both
 * ways fill the same list of zones with their records, which is then narrowed twice, first by the
 * token's scope and then by the query's filter, before it is written as JSON. A named zone that
 * cannot be read fails the request, while in a listing of all zones it is skipped.
 */
#include <algorithm>

#include "access/token_scope.hpp"
#include "api/common/json_response.hpp"
#include "api/guards/scope_guard.hpp"
#include "api/records/record_handlers.hpp"
#include "api/records/record_input.hpp"
#include "api/records/record_steps.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "bind/dynamic_zone.hpp"
#include "sys/text.hpp"
#include "zones/records_json_text.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

// Bytes outside A to Z stay as they are, so UTF-8 text is not damaged and the locale plays no
// part.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An empty field sets no condition, and the conditions that are set must all hold.
struct RecordFilter {
  std::string type;  // exact, upper case
  std::string name;  // substring of the lower-cased name
  std::string q;     // substring of the lower-cased name or value

  // Trimming comes first, so a parameter of blanks alone counts as not given.
  static RecordFilter fromQuery(const http::Request& request) {
    return {upperAscii(sys::trimSpace(request.queryValue("type"))),
            lowerAscii(sys::trimSpace(request.queryValue("name"))),
            lowerAscii(sys::trimSpace(request.queryValue("q")))};
  }

  bool empty() const { return type.empty() && name.empty() && q.empty(); }

  // With type "TXT" and q "spf", a TXT record named mail with the value "v=SPF1 -all" is kept,
  // because its lowered value contains "spf"; an A record is already dropped by the type check.
  bool keeps(const zones::DNSRecord& record) const {
    if (!type.empty() && record.Type != type) return false;
    std::string lowName = lowerAscii(record.Name);
    if (!name.empty() && lowName.find(name) == std::string::npos) return false;
    if (q.empty()) return true;
    return lowName.find(q) != std::string::npos ||
           lowerAscii(record.Value).find(q) != std::string::npos;
  }
};

// Every zone's records in scan order; a zone that cannot be read is logged
// and left out so one bad file does not hide the others.
Result<std::vector<zones::ZoneRecords>> recordsOfAllZones(ZoneService& service,
                                                          const std::filesystem::path& mount) {
  // Without the names there is nothing to list, so a failed scan ends the call, unlike a failed
  // file below.
  auto names = zones::ScanZones(mount);
  if (!names) return std::unexpected(names.error());
  std::vector<zones::ZoneRecords> all;
  for (auto& name : *names) {
    auto file = zones::ZoneFilePath(mount, name);
    // BIND can hold dynamic updates in a journal before the zone file has them, so this has to
    // come before the parse.
    if (file) bind::syncJournal(name, *file);
    // A name without a usable path becomes an ordinary failure, so it is logged and skipped just
    // like an unreadable file.
    auto records = file ? zones::ParseZoneFile(*file) : fail("no zone named " + name);
    if (!records) {
      service.logger().Error("ListRecords parse {}: {}", name, records.error().message);
      continue;
    }
    // The name is moved only here, after its last use in the log line above.
    all.push_back({std::move(name), std::move(*records)});
  }
  return all;
}

}  // namespace

http::Response ListRecords(ZoneService& service, const http::Request& request) {
  std::string zone = request.queryValue("zone");
  auto filter = RecordFilter::fromQuery(request);
  auto mount = service.mountPoint();
  std::vector<zones::ZoneRecords> zonesRead;
  if (!zone.empty()) {
    auto file = zones::ZoneFilePath(mount, zone);
    // A name that gives no path and a zone that does not exist get the same answer.
    if (!file || !zones::ZoneExists(mount, zone)) return zoneNotFound(zone);
    bind::syncJournal(zones::canonicalZoneName(zone), *file);
    // readZone fails on a partly readable file, so the client does not take part of a zone for the
    // whole.
    auto parsed = readZone(*file);
    // Gone since the check: a change removed it; anything else is ours.
    if (!parsed) return errorAnswer("parse failed", asKind(ErrorKind::Internal, parsed.error()));
    zonesRead.push_back({zone, std::move(parsed->records)});
  } else {
    auto all = recordsOfAllZones(service, mount);
    if (!all) {
      service.logger().Error("ListRecords scan: {}", all.error().message);
      return errorAnswer("scan failed", asKind(ErrorKind::Internal, all.error()));
    }
    zonesRead = std::move(*all);
  }
  // A null scope means no narrowing. Otherwise whole zones go first, then single records by name
  // and type within the zones that are left.
  if (const TokenScope* scope = scopeOf(request)) {
    std::erase_if(zonesRead, [scope](const zones::ZoneRecords& read) {
      return !access::coversZone(*scope, read.zone);
    });
    for (auto& read : zonesRead)
      std::erase_if(read.records, [&](const zones::DNSRecord& r) {
        return !access::coversRecord(*scope, read.zone, r.Name, r.Type);
      });
  }
  // A zone whose records are all filtered out stays in the list with no records.
  if (!filter.empty()) {
    for (auto& read : zonesRead)
      std::erase_if(read.records, [&](const zones::DNSRecord& r) { return !filter.keeps(r); });
  }
  return http::Response::jsonText(200, zones::recordsJson(zonesRead));
}

}  // namespace quorvane::api
