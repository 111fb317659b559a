#include "api/server/bind_options_handlers.hpp"

#include <optional>
#include <string>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "bind/bind_options_json.hpp"
#include "bind/options_store.hpp"
#include "core/json.hpp"
#include "replication/replication.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::api {
namespace {

Result<bind::BindOptions> bindOptions(std::string_view body) {
  auto value = json::parse(body);
  if (!value) return std::unexpected(value.error());
  auto options = bind::optionsFromJson(*value);
  if (!options) return options;
  if (auto valid = bind::ValidateOptions(*options); !valid) return std::unexpected(valid.error());
  return options;
}

std::filesystem::path bindConfDir(H& h) {
  std::string configured = h.Config.Get("BIND_CONF_PATH");
  return configured.empty() ? h.Bind.profile().BindConfPath : configured;
}

// Puts back exactly what was there before the refused write; without an
// earlier file, the stored (or default) options.
Result<void> revertOptionsFile(H& h, const std::filesystem::path& confDir,
                               const std::optional<std::string>& previous) {
  if (previous) return sys::writeFileAtomic(confDir / bind::kOptionsFileName, *previous, 0644);
  return h.BindOptions.WriteOptionsFile(confDir, h.BindOptions.Load().first);
}

// The answer to a change that must not stay: "reverted" only once the
// options file holds what it held before.
http::Response revertAndAnswer(H& h, const std::filesystem::path& confDir,
                               const std::optional<std::string>& previous, std::string_view refused,
                               const Error& cause, std::string_view code = {}) {
  auto reverted = revertOptionsFile(h, confDir, previous);
  if (!reverted) {
    h.Log.Error("UpdateBindOptions revert: {}", reverted.error().message);
    Error both{cause.message + "; reverting: " + reverted.error().message, ErrorKind::Internal};
    return errorAnswer(std::string(refused) + " — options file not reverted", both, code);
  }
  return errorAnswer(std::string(refused) + " — options file reverted", cause, code);
}

}  // namespace

http::Response GetBindOptions(H& h, http::Request&) {
  auto [options, error] = h.BindOptions.Load();
  if (error) return errorAnswer("failed to load bind options", *error);
  return answerValue(200, bind::toJson(options));
}

http::Response UpdateBindOptions(H& h, http::Request& request) {
  auto options = bindOptions(request.body);
  if (!options) return errorAnswer("invalid request", asKind(ErrorKind::Invalid, options.error()));

  auto serialised = h.BindOptions.lockUpdates();
  std::filesystem::path confDir = bindConfDir(h);
  auto before = sys::readFile(confDir / bind::kOptionsFileName);
  std::optional<std::string> previous = before ? std::optional(*before) : std::nullopt;

  if (auto written = h.BindOptions.WriteOptionsFile(confDir, *options); !written)
    return errorAnswer("failed to write options file", written.error());
  if (auto checked = bind::CheckConf(h.Bind.profile(), confDir.string()); !checked) {
    // Here a failed check is BIND's verdict on the options just written.
    return revertAndAnswer(h, confDir, previous, "named-checkconf failed",
                           asKind(ErrorKind::RefusedByBind, checked.error()),
                           "BIND_CHECKCONF_FAILED");
  }
  // Options the store does not hold must not reach BIND at its next load.
  if (auto saved = h.BindOptions.Save(*options); !saved)
    return revertAndAnswer(h, confDir, previous, "failed to save bind options", saved.error());
  h.audit(request, "BIND_OPTIONS_UPDATE");
  // With secondaries every zone carries the server-wide transfer list and
  // notify choice in its own clauses.
  if (h.Replication && !h.Replication->store().secondaries().empty()) {
    if (auto synced = h.Zones.syncZonesConf(h.mountPoint()); !synced)
      h.Log.Error("UpdateBindOptions zones.conf: {}", synced.error().message);
  }
  std::string warning = h.reloadBind("UpdateBindOptions");

  boost::json::object body{{"message", "bind options updated"}};
  if (!warning.empty()) body["warning"] = warning;
  return answer(200, body);
}

}  // namespace quorvane::api
