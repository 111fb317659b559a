#include "api/server/bind_options_handlers.hpp"

#include <optional>
#include <string>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "bind/bind_options_json.hpp"
#include "bind/options_store.hpp"
#include "core/json.hpp"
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

// Puts back exactly what was there before the rejected write; without an
// earlier file, the stored (or default) options.
void revertOptionsFile(H& h, const std::filesystem::path& confDir,
                       const std::optional<std::string>& previous) {
  if (previous) {
    (void)sys::writeFileAtomic(confDir / bind::kOptionsFileName, *previous, 0644);
    return;
  }
  (void)h.BindOptions.WriteOptionsFile(confDir, h.BindOptions.Load().first);
}

}  // namespace

http::Response GetBindOptions(H& h, http::Request&) {
  auto [options, error] = h.BindOptions.Load();
  if (error) return answer(500, errResp("failed to load bind options", *error));
  return answerValue(200, bind::toJson(options));
}

http::Response UpdateBindOptions(H& h, http::Request& request) {
  auto options = bindOptions(request.body);
  if (!options) return answer(400, errResp("invalid request", options.error()));

  auto serialised = h.BindOptions.lockUpdates();
  std::filesystem::path confDir = bindConfDir(h);
  auto before = sys::readFile(confDir / bind::kOptionsFileName);
  std::optional<std::string> previous = before ? std::optional(*before) : std::nullopt;

  if (auto written = h.BindOptions.WriteOptionsFile(confDir, *options); !written)
    return answer(500, errResp("failed to write options file", written.error()));
  if (auto checked = bind::CheckConf(h.Bind.profile(), confDir.string()); !checked) {
    revertOptionsFile(h, confDir, previous);
    return answer(400, errResp("named-checkconf failed — options file reverted", checked.error(),
                               "BIND_CHECKCONF_FAILED"));
  }
  if (auto saved = h.BindOptions.Save(*options); !saved)
    h.Log.Error("UpdateBindOptions save: {}", saved.error().message);
  h.audit(request, "BIND_OPTIONS_UPDATE");
  std::string warning = h.reloadBind("UpdateBindOptions");

  boost::json::object body{{"message", "bind options updated"}};
  if (!warning.empty()) body["warning"] = warning;
  return answer(200, body);
}

}  // namespace quorvane::api
