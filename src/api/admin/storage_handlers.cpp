#include "api/admin/storage_handlers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <system_error>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "api/zones/zone_answers.hpp"
#include "api/zones/zone_steps.hpp"
#include "http/listen_address.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/mount_point.hpp"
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

bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}

// Paths BIND reads and the listen address are checked before they are saved.
Result<void> checkSetting(std::string_view key, const std::string& value) {
  if (hasLineBreak(value)) return fail(std::string(key) + " must not contain a line break");
  if (key == "LISTEN_ADDR") {
    auto parsed = http::parseListenAddress(value);
    if (!parsed) return std::unexpected(parsed.error());
    const std::string& port = parsed->port;
    bool digits = !port.empty() && port.size() <= 5 &&
                  std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535)
      return fail("port must be a number from 1 to 65535");
    return {};
  }
  return zones::checkBindConfigPath(value);
}

}  // namespace

http::Response ValidateMountPoint(H&, const http::Request& request) {
  std::string path = request.queryValue("path");
  if (path.empty()) path = std::string(zones::kDefaultMountPoint);
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (fs::is_directory(status)) {
    if (auto usable = zones::ValidateMountPoint(path); !usable)
      return mountCheck(path, false, true, usable.error().message);
    return mountCheck(path, true, true, "Mount point is ready", zones::diskFree(path));
  }
  if (status.type() == fs::file_type::not_found)
    return mountCheck(path, true, false, "Directory will be created during setup");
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
  for (auto [member, key] :
       {std::pair{"mount_point", "MOUNT_POINT"}, std::pair{"bind_conf_path", "BIND_CONF_PATH"},
        std::pair{"listen_addr", "LISTEN_ADDR"}}) {
    auto value = body->text(member);
    if (!value) return invalidAnswer("invalid request", value.error());
    if (value->empty()) continue;
    if (auto usable = checkSetting(key, *value); !usable)
      return invalidAnswer("invalid request", wrap(member, usable.error()));
    values.emplace_back(key, std::move(*value));
  }
  if (!values.empty()) {
    if (auto saved = h.Config.SetMany(values); !saved)
      return faultAnswer("save failed", saved.error());
  }
  return answerMessage(200, "configuration saved");
}

http::Response ListMounts(H& h, const http::Request&) {
  std::string current = h.mountPoint().string();
  boost::json::array list;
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
  auto requested = body ? body->text("new_mount_point", Need::Required)
                        : Result<std::string>(std::unexpected(body.error()));
  if (!requested)
    return errorAnswer("new_mount_point required", asKind(ErrorKind::Invalid, requested.error()));
  auto moved = h.Zones.migrate(*requested, bindConfDir(h));
  if (!moved) return refusalAnswer(moved.error());
  boost::json::object out{{"message", "migration complete"},
                          {"zones_migrated", moved->zones},
                          {"old_mount_point", moved->from},
                          {"new_mount_point", moved->to}};
  addWarnings(out, moved->warnings);
  return answer(200, out);
}

}  // namespace quorvane::api
