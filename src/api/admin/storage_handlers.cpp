/*
 * Answers the requests about where zones are stored and the few settings around it. Settings pass
 * their checks before they are written, and a changed mount point takes a separate route: it is
 * handed to h.Zones.migrate, which both the settings update and the migration request use. The
 * update refuses the change while the current storage holds zones; the migration request is the
 * way to move them. The check of a directory answers 200 with a record of its findings, even when
 * the directory is unusable.
 */
#include "api/admin/storage_handlers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <system_error>

#include <optional>
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_steps.hpp"
#include "http/listen_address.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/mount_point.hpp"
#include "zones/path_setting.hpp"
#include "zones/storage.hpp"
#include "zones/zone_locks.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::api {
namespace fs = std::filesystem;

std::string bindConfDir(H& h) {
  std::string value = h.Config.Get("BIND_CONF_PATH");
  return value.empty() ? h.Bind.profile().BindConfPath : value;
}

namespace {

// The set-up check's record: members in definition order, "free_space"
// only when known.
http::Response mountCheck(const std::string& path, bool valid, bool exists, std::string message,
                          std::string freeSpace = {}) {
  boost::json::object result{
      {"path", path}, {"valid", valid}, {"exists", exists}, {"message", std::move(message)}};
  if (!freeSpace.empty()) result["free_space"] = std::move(freeSpace);
  return answerValue(200, result);
}

// A storage move runs for as long as its copy takes; ask again shortly.
constexpr std::string_view kRetryAfterSeconds = "5";

http::Response busyAnswer() {
  http::Response busy = errorAnswer(
      "storage busy",
      Error{"zone changes did not finish in time; nothing changed", ErrorKind::Unavailable});
  busy.header("Retry-After", std::string(kRetryAfterSeconds));
  return busy;
}

bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}

Result<void> checkListenAddress(const std::string& value) {
  auto parsed = http::parseListenAddress(value);
  if (!parsed) return std::unexpected(parsed.error());
  const std::string& port = parsed->port;
  // Length and digits are checked before std::stoi, which would throw on text or an overflow. Five
  // digits reach at most 99999, so "70000" gets as far as the range test and fails there.
  bool digits = !port.empty() && port.size() <= 5 &&
                std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
  if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
    return fail("port must be a number from 1 to 65535");
  return {};
}

// Paths BIND reads and the listen address are checked before they are saved.
Result<void> checkSetting(H& h, std::string_view key, const std::string& value) {
  if (hasLineBreak(value)) return fail(std::string(key) + " must not contain a line break");
  // The address returns here because the path checks below do not apply to it. Other keys get the
  // general path check, and the mount point also its own.
  if (key == "LISTEN_ADDR") return checkListenAddress(value);
  if (auto usable = zones::checkPathSetting(value, h.paths.serviceDir); !usable) return usable;
  if (key == "MOUNT_POINT") return zones::ValidateMountPoint(value);
  return {};
}

// Pointing the service at another storage directory while zones exist would
// hide them from the API while BIND keeps serving them: they are moved.
std::optional<http::Response> refuseHidingZones(H& h, const std::string& next) {
  // Returns an answer only to refuse; nullopt lets the change go on, for the same path or a
  // storage without zones. Paths are compared as text, so another spelling counts as a change.
  fs::path current = h.mountPoint();
  if (next == current.string()) return std::nullopt;
  auto names = zones::ScanZones(current);
  if (!names) return faultAnswer("scan zones failed", names.error());
  if (names->empty()) return std::nullopt;
  return errorAnswer("mount point holds zones",
                     Error{fmt::format("{} holds {} zone(s); move them with POST "
                                       "/api/v1/admin/migrate-mount",
                                       current.string(), names->size()),
                           ErrorKind::Conflict});
}

http::Response saveSettings(H& h, const std::vector<std::pair<std::string, std::string>>& values) {
  if (!values.empty()) {
    if (auto saved = h.Config.SetMany(values); !saved)
      return faultAnswer("save failed", saved.error());
  }
  return answerMessage(200, "configuration saved");
}

}  // namespace

http::Response ValidateMountPoint(H& h, const http::Request& request) {
  std::string path = request.queryValue("path");
  if (path.empty()) path = std::string(zones::kDefaultMountPoint);
  std::error_code ec;
  if (auto allowed =
          zones::checkPathSetting(path, h.paths.serviceDir, zones::Presence::MayBeCreated);
      !allowed) {
    // symlink_status does not follow a link, so a refused path that is itself a link to a
    // directory is reported as not existing.
    bool exists = fs::is_directory(fs::symlink_status(path, ec));
    return mountCheck(path, false, exists, allowed.error().message);
  }
  auto status = fs::status(path, ec);
  if (fs::is_directory(status)) {
    if (auto usable = zones::ValidateMountPoint(path); !usable)
      return mountCheck(path, false, true, usable.error().message);
    return mountCheck(path, true, true, "Mount point is ready", zones::diskFree(path));
  }
  // Tested before ec, since status() may set ec for a missing path too. A path that does not exist
  // yet is valid here, because the set-up is to create it.
  if (status.type() == fs::file_type::not_found)
    return mountCheck(path, true, false, "Directory will be created during setup");
  // "exists" tells of a directory, so a regular file at the path gives false.
  if (!ec) return mountCheck(path, false, false, path + " is not a directory");
  return mountCheck(path, false, false, "Cannot access path: " + ec.message());
}

http::Response GetConfig(H& h, const http::Request&) {
  std::string service = h.Config.Get("BIND_SERVICE");
  std::string listen = h.Config.Get("LISTEN_ADDR");
  return answer(200, {{"mount_point", h.mountPoint().string()},
                      {"bind_conf_path", bindConfDir(h)},
                      {"bind_service", service.empty() ? "named" : service},
                      {"listen_addr", listen.empty() ? ":8084" : listen},
                      {"setup_complete", h.Config.Get("SETUP_COMPLETE") == "true"}});
}

http::Response UpdateConfig(H& h, const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  if (!body) return invalidAnswer("invalid request", body.error());
  std::vector<std::pair<std::string, std::string>> values;
  // MOUNT_POINT has to stay first: the code below recognises a storage change by looking at
  // values.front() alone. The given members are all checked before the first is saved, so one bad
  // value leaves the settings as they were.
  for (auto [member, key] :
       {std::pair{"mount_point", "MOUNT_POINT"}, std::pair{"bind_conf_path", "BIND_CONF_PATH"},
        std::pair{"listen_addr", "LISTEN_ADDR"}}) {
    auto value = body->text(member);
    if (!value) return invalidAnswer("invalid request", value.error());
    // An empty value leaves its setting alone, so this request cannot clear one.
    if (value->empty()) continue;
    if (auto usable = checkSetting(h, key, *value); !usable)
      return invalidAnswer("invalid request", wrap(member, usable.error()));
    values.emplace_back(key, std::move(*value));
  }
  if (values.empty() || values.front().first != "MOUNT_POINT") return saveSettings(h, values);
  std::string next = values.front().second;
  {
    // The zone scan runs while the storage is held. The hold ends with this block, before migrate
    // is called.
    auto storage = zones::HoldStorage();
    if (!storage) return busyAnswer();
    if (auto refused = refuseHidingZones(h, next)) return std::move(*refused);
  }
  // From here values holds only the other settings, and the mount point travels in next. A request
  // with a new mount point and a listen address leaves just LISTEN_ADDR to save after the move.
  values.erase(values.begin());
  if (next == h.mountPoint().string()) return saveSettings(h, values);
  // Even an empty storage moves the migration's way: BIND must include the
  // new place's zones.conf, or zones made there would never be served.
  auto moved = h.Zones.migrate(next, bindConfDir(h), h.paths.serviceDir);
  if (!moved) {
    http::Response refused = refusalAnswer(moved.error());
    // Retry-After goes only with a 503; other refusals are passed on as refusalAnswer made them.
    if (refused.status == 503) refused.header("Retry-After", std::string(kRetryAfterSeconds));
    return refused;
  }
  // The move is already done and is not undone when this save fails, so the error names the new
  // place.
  if (!values.empty()) {
    if (auto stored = h.Config.SetMany(values); !stored)
      return faultAnswer("save failed",
                         wrap(fmt::format("the storage moved to {}, the other settings were not "
                                          "saved",
                                          next),
                              stored.error()));
  }
  if (moved->warnings.empty()) return answerMessage(200, "configuration saved");
  boost::json::object out{{"message", "configuration saved"}};
  addWarnings(out, moved->warnings);
  return answer(200, out);
}

http::Response ListMounts(H& h, const http::Request&) {
  std::string current = h.mountPoint().string();
  boost::json::array list;
  // The candidates are fixed, apart from the one below BIND's directory. Missing ones are listed
  // too, with an empty free_space. When the mount point in use is none of them, no entry is marked
  // current.
  for (std::string path :
       {std::string("/data/zones"), std::string("/mnt"),
        std::string("/var/lib/quorvane-dns-manager/zones"), bindConfDir(h) + "/zones"}) {
    std::error_code ec;
    bool exists = fs::is_directory(path, ec);
    boost::json::object mount{{"path", path},
                              {"exists", exists},
                              {"free_space", exists ? zones::diskFree(path) : ""},
                              {"current", path == current}};
    list.emplace_back(std::move(mount));
  }
  return answerValue(200, list);
}

http::Response MigrateMountPoint(H& h, const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  // A body that does not parse and a missing member end up in the same Result, so one check below
  // answers both.
  auto requested = body ? body->text("new_mount_point", Need::Required)
                        : Result<std::string>(std::unexpected(body.error()));
  if (!requested)
    return errorAnswer("new_mount_point required", asKind(ErrorKind::Invalid, requested.error()));
  auto moved = h.Zones.migrate(*requested, bindConfDir(h), h.paths.serviceDir);
  if (!moved) {
    http::Response refused = refusalAnswer(moved.error());
    if (refused.status == 503) refused.header("Retry-After", std::string(kRetryAfterSeconds));
    return refused;
  }
  boost::json::object out{{"message", "migration complete"},
                          {"zones_migrated", moved->zones},
                          {"old_mount_point", moved->from},
                          {"new_mount_point", moved->to}};
  addWarnings(out, moved->warnings);
  return answer(200, out);
}

}  // namespace quorvane::api
