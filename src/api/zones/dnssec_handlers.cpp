/*
 * Reports a zone's signing state and switches signing on or off. The status is gathered per
 * request from the metadata, the key directory and rndc, and a failure to list keys shows as null
 * in a 200 answer. Enabling and disabling share one function that leaves the work to the zone
 * service and turns its outcome into the answer.
 */
#include "api/zones/dnssec_handlers.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_service.hpp"
#include "api/zones/zone_steps.hpp"
#include "bind/dnssec.hpp"
#include "bind/dnssec_json.hpp"
#include "zones/metadata.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {
namespace {

namespace js = boost::json;

constexpr std::string_view kNoKeysYet =
    "Signing is enabled but BIND hasn't generated keys yet — give it a few seconds and refresh.";

// The setting is read on each call, and an empty one falls back to the built-in path.
std::filesystem::path keyDir(H& h) {
  std::string configured = h.Config.Get("BIND_KEY_DIR");
  return configured.empty() ? h.paths.bindKeyDir : std::filesystem::path(configured);
}

// An empty vector gives [], which clients can tell from the null used when there is no list at
// all.
template <class T>
js::array listJson(const std::vector<T>& items) {
  js::array out;
  for (const auto& item : items) out.push_back(bind::toJson(item));
  return out;
}

http::Response switchSigning(ZoneService& service, http::Request& request, bool enable) {
  const std::string& id = request.param("zone");
  auto outcome = service.switchSigning(actorOf(request), id, enable);
  return answerOutcome(std::move(outcome), [&](const auto& warnings) {
    js::object body{{"message", enable ? "DNSSEC signing enabled" : "DNSSEC signing disabled"},
                    {"zone", id}};
    addWarnings(body, warnings);
    return answer(200, body);
  });
}

}  // namespace

http::Response DNSSECStatus(H& h, http::Request& request) {
  const std::string& id = request.param("zone");
  std::filesystem::path mount = h.mountPoint();
  // An id that yields no file path gets the same not-found answer as a zone that does not exist.
  if (!zones::ZoneFilePath(mount, id) || !zones::ZoneExists(mount, id)) return zoneNotFound(id);
  bool enabled = zones::IsDNSSECEnabled(mount, zones::canonicalZoneName(id));
  std::filesystem::path dir = keyDir(h);

  js::object body{{"zone", id}, {"enabled", enabled}};
  // For an unsigned zone the answer ends here, without a look into the key directory or a call to
  // rndc.
  if (!enabled) {
    body["keys"] = nullptr;
    body["ds_records"] = nullptr;
    body["key_dir"] = dir.string();
    return answerValue(200, body);
  }
  body["policy"] = "default";
  auto keys = bind::ListKeys(zones::canonicalZoneName(id), dir);
  if (!keys) h.Log.Error("DNSSECStatus list keys: {}", keys.error().message);
  // A failed listing gives null and a directory without keys gives []. Both count as not found
  // below, so both skip the DS records and add the note.
  body["keys"] = keys ? js::value(listJson(*keys)) : js::value(nullptr);
  bool found = keys && !keys->empty();
  std::optional<std::vector<bind::DSRecord>> ds;
  if (found) ds = bind::BuildDS(*keys);
  body["ds_records"] = ds ? js::value(listJson(*ds)) : js::value(nullptr);
  // The field is left out when rndc returns no text.
  if (std::string rndc = bind::RndcStatus(id); !rndc.empty()) body["rndc_status"] = rndc;
  body["key_dir"] = dir.string();
  if (!found) body["note"] = kNoKeysYet;
  return answerValue(200, body);
}

http::Response DNSSECEnable(ZoneService& service, http::Request& request) {
  return switchSigning(service, request, true);
}

http::Response DNSSECDisable(ZoneService& service, http::Request& request) {
  return switchSigning(service, request, false);
}

}  // namespace quorvane::api
