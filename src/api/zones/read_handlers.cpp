// The zone endpoints that only read: list, get and export. They take no
// lock: every write replaces a zone file through a rename.

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <charconv>

#include "access/token_scope.hpp"
#include "api/common/json_response.hpp"
#include "api/guards/scope_guard.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_handlers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "bind/dynamic_zone.hpp"
#include "core/json.hpp"
#include "core/json_text.hpp"
#include "sys/make_dirs.hpp"
#include "zones/metadata.hpp"
#include "zones/model_json.hpp"
#include "zones/records_json_text.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace {

constexpr int64_t kDefaultLimit = 50;
constexpr int64_t kMaxLimit = 500;

// A whole decimal integer (optional sign), or nothing.
std::optional<int64_t> wholeInteger(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string lowerTrimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t\r\n\v\f");
  std::string out(text.substr(first, last - first + 1));
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct Page {
  int64_t page = 1;
  int64_t limit = kDefaultLimit;
};

Page pageOf(const http::Request& request) {
  Page out;
  if (auto page = wholeInteger(request.queryValue("page")); page && *page >= 1) out.page = *page;
  if (auto limit = wholeInteger(request.queryValue("limit"));
      limit && *limit >= 1 && *limit <= kMaxLimit)
    out.limit = *limit;
  return out;
}

std::vector<std::string> matching(std::vector<std::string> names, const std::string& query) {
  if (query.empty()) return names;
  std::erase_if(names, [&](const std::string& name) {
    return lowerTrimmed(name).find(query) == std::string::npos;
  });
  return names;
}

zones::Zone listedZone(const std::string& name, const zones::ZonesMeta& meta) {
  auto entry = meta.find(name);
  return zones::Zone{.ID = name,
                     .Name = name,
                     .Type = "master",
                     .Status = "active",
                     .DNSSEC = entry != meta.end() && entry->second.DNSSEC};
}

}  // namespace

http::Response ListZones(ZoneService& service, http::Request& request) {
  auto mount = service.mountPoint();
  std::string query = lowerTrimmed(request.queryValue("q"));
  Page page = pageOf(request);
  zones::ZoneNames names;
  int64_t first = 0, last = 0;
  // The kept list, checked where it is shown: a zone file removed by hand
  // from its directory leaves the directory times alone, so its page scans.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto scanned = service.zoneNames(mount);
    if (!scanned) {
      service.logger().Error("ListZones scan: {}", scanned.error().message);
      return errorAnswer("scan failed", asKind(ErrorKind::Internal, scanned.error()));
    }
    const TokenScope* scope = scopeOf(request);
    if (query.empty() && scope == nullptr) {
      names = *scanned;
    } else {
      auto shown = matching(**scanned, query);
      if (scope != nullptr)
        std::erase_if(
            shown, [scope](const std::string& name) { return !access::coversZone(*scope, name); });
      names = std::make_shared<const std::vector<std::string>>(std::move(shown));
    }
    auto total = static_cast<int64_t>(names->size());
    // A page past the end is empty; a huge page number must not overflow.
    first = page.page - 1 >= total ? total : std::min(total, page.limit * (page.page - 1));
    last = std::min(total, first + page.limit);
    bool shown =
        std::all_of(names->begin() + first, names->begin() + last,
                    [&](const std::string& name) { return zones::ZoneExists(mount, name); });
    if (shown) break;
    service.zoneListChanged();
  }
  auto total = static_cast<int64_t>(names->size());
  // Without readable metadata every zone shows DNSSEC off.
  zones::ZonesMeta meta = zones::LoadMeta(mount).value_or(zones::ZonesMeta{});
  boost::json::array data;
  for (int64_t i = first; i < last; ++i)
    data.push_back(zones::toJson(listedZone((*names)[i], meta)));
  boost::json::object pageMeta{{"page", page.page}, {"limit", page.limit}, {"total", total}};
  return answer(200, {{"data", std::move(data)}, {"meta", json::sorted(pageMeta)}});
}

http::Response GetZone(ZoneService& service, http::Request& request) {
  auto mount = service.mountPoint();
  std::string id = request.param("id");
  auto file = zones::ZoneFilePath(mount, id);
  if (!file || !zones::ZoneExists(mount, id)) return zoneNotFound(id);

  bind::syncJournal(zones::canonicalZoneName(id), *file);
  // One read gives both the records and the SOA; a zone read only in part
  // is no answer, since its records would look complete.
  auto parsed = zones::parseZoneFileKeepingPartial(*file);
  if (parsed.error && parsed.error->kind == ErrorKind::NotFound) return zoneNotFound(id);
  if (parsed.error) {
    service.logger().Error("GetZone parse {}: {}", file->string(), parsed.error->message);
    return errorAnswer("read zone failed", asKind(ErrorKind::Internal, *parsed.error));
  }
  zones::ZoneSOA values = zones::soaOf(parsed);
  if (const TokenScope* scope = scopeOf(request))
    std::erase_if(parsed.records, [&](const zones::DNSRecord& r) {
      return !access::coversRecord(*scope, id, r.Name, r.Type);
    });
  bool dnssec = zones::IsDNSSECEnabled(mount, zones::canonicalZoneName(id));

  // Members in byte order of their keys, as every ad hoc object answers.
  std::string body;
  body += "{\"admin_email\":";
  json::appendString(body, values.mailbox);
  body += ",\"default_ttl\":";
  json::appendInteger(body, values.defaultTTL);
  body += dnssec ? ",\"dnssec\":true,\"id\":" : ",\"dnssec\":false,\"id\":";
  json::appendString(body, id);
  body += ",\"name\":";
  json::appendString(body, id);
  body += ",\"nameserver\":";
  json::appendString(body, values.nameserver);
  body += ",\"records\":";
  zones::appendRecordsJson(body, parsed.records, id);
  body += ",\"status\":\"active\",\"type\":\"master\"}";
  return http::Response::jsonText(200, std::move(body));
}

http::Response ExportZone(ZoneService& service, http::Request& request) {
  auto mount = service.mountPoint();
  std::string id = request.param("id");
  auto file = zones::ZoneFilePath(mount, id);
  if (!file || !zones::ZoneExists(mount, id)) return zoneNotFound(id);

  bind::syncJournal(zones::canonicalZoneName(id), *file);
  auto bytes = sys::readFile(*file);
  if (!bytes)
    return errorAnswer("read zone file failed", asKind(ErrorKind::Internal, bytes.error()));
  // Showing the file is a read like GET /zones/:id; only a download is an
  // export, so only a download is audited.
  if (request.queryValue("inline") == "true")
    return http::Response::bytes(200, "text/plain; charset=utf-8", std::move(*bytes))
        .header("Content-Disposition", "inline");
  service.audit(actorOf(request), "EXPORT_ZONE", {.zone = id});
  return http::Response::bytes(200, "text/plain; charset=utf-8", std::move(*bytes))
      .header("Content-Disposition", "attachment; filename=\"" + id + ".zone\"");
}

}  // namespace quorvane::api
