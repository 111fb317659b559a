#include "api/zones/dnssec_handlers.hpp"

#include <pwd.h>
#include <sys/xattr.h>

#include <cstdint>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <cerrno>
#include <cstring>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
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

std::filesystem::path keyDir(H& h) {
  std::string configured = h.Config.Get("BIND_KEY_DIR");
  return configured.empty() ? h.paths.bindKeyDir : std::filesystem::path(configured);
}

template <class T>
js::array listJson(const std::vector<T>& items) {
  js::array out;
  for (const auto& item : items) out.push_back(bind::toJson(item));
  return out;
}

// Inline signing has named write its signed copy and journals beside the
// zone file. The zone writer hands the directory back to root on every
// write, so BIND's user gets its access through an ACL entry, which survives
// that.
void letBindWriteZoneDir(H& h, const std::filesystem::path& zoneFile) {
  const std::string& user = h.Bind.profile().BindUser;
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwnam_r(user.c_str(), &pw, buffer, sizeof buffer, &found) != 0 || !found) return;
  // system.posix_acl_access: version 2, then (tag, perm, id) entries in tag order.
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xffffffff;
  const Entry entries[] = {
      {0x01, 7, kNoId}, {0x02, 7, pw.pw_uid}, {0x04, 5, kNoId}, {0x10, 7, kNoId}, {0x20, 5, kNoId}};
  std::string acl(4, '\0');
  acl[0] = 2;
  for (const auto& e : entries) acl.append(reinterpret_cast<const char*>(&e), sizeof e);
  std::filesystem::path dir = zoneFile.parent_path();
  if (::setxattr(dir.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    h.Log.Error("DNSSECEnable: letting {} write {}: {}", user, dir.string(), std::strerror(errno));
}

// Sets the flag, regenerates zones.conf (putting the flag back when that
// fails), audits and reloads, all under the zone's lock.
http::Response switchSigning(H& h, http::Request& request, bool enable) {
  const std::string& id = request.param("zone");
  auto storage = zones::ShareStorage();
  std::filesystem::path mount = h.mountPoint();
  auto locked = lockExistingZone(mount, id);
  if (!locked) return std::move(locked.error());
  return answerHoldingLock(std::move(*locked), [&](const LockedZone& lockedZone) {
    std::string zone = zones::canonicalZoneName(id);
    if (zones::IsDNSSECEnabled(mount, zone) == enable)
      return enable ? answer(409, errResp("DNSSEC already enabled for this zone", id,
                                          "DNSSEC_ALREADY_ENABLED"))
                    : answer(409, errResp("DNSSEC is not enabled for this zone", id,
                                          "DNSSEC_NOT_ENABLED"));
    if (auto set = zones::SetDNSSEC(mount, zone, enable); !set)
      return answer(500, errResp("failed to update meta", set.error()));
    if (auto synced = h.syncZonesConf(mount); !synced) {
      (void)zones::SetDNSSEC(mount, zone, !enable);
      return answer(500, errResp("failed to update zones.conf (rolled back)", synced.error()));
    }
    if (enable) letBindWriteZoneDir(h, lockedZone.file);
    h.audit(request, enable ? "DNSSEC_ENABLE" : "DNSSEC_DISABLE", audit::Entry{.zone = zone});
    std::string warning = h.reloadBind(enable ? "DNSSECEnable" : "DNSSECDisable");
    js::object body{{"message", enable ? "DNSSEC signing enabled" : "DNSSEC signing disabled"},
                    {"zone", id}};
    if (!warning.empty()) body["warning"] = warning;
    return answer(200, body);
  });
}

}  // namespace

http::Response DNSSECStatus(H& h, http::Request& request) {
  const std::string& id = request.param("zone");
  std::filesystem::path mount = h.mountPoint();
  if (!zones::ZoneFilePath(mount, id) || !zones::ZoneExists(mount, id)) return zoneNotFound(id);
  bool enabled = zones::IsDNSSECEnabled(mount, zones::canonicalZoneName(id));
  std::filesystem::path dir = keyDir(h);

  js::object body{{"zone", id}, {"enabled", enabled}};
  if (!enabled) {
    body["keys"] = nullptr;
    body["ds_records"] = nullptr;
    body["key_dir"] = dir.string();
    return answerValue(200, body);
  }
  body["policy"] = "default";
  auto keys = bind::ListKeys(zones::canonicalZoneName(id), dir);
  if (!keys) h.Log.Error("DNSSECStatus list keys: {}", keys.error().message);
  body["keys"] = keys ? js::value(listJson(*keys)) : js::value(nullptr);
  bool found = keys && !keys->empty();
  std::optional<std::vector<bind::DSRecord>> ds;
  if (found) ds = bind::BuildDS(*keys);
  body["ds_records"] = ds ? js::value(listJson(*ds)) : js::value(nullptr);
  if (std::string rndc = bind::RndcStatus(id); !rndc.empty()) body["rndc_status"] = rndc;
  body["key_dir"] = dir.string();
  if (!found) body["note"] = kNoKeysYet;
  return answerValue(200, body);
}

http::Response DNSSECEnable(H& h, http::Request& request) {
  return switchSigning(h, request, true);
}

http::Response DNSSECDisable(H& h, http::Request& request) {
  return switchSigning(h, request, false);
}

}  // namespace quorvane::api
