#include "api/server/bind_handlers.hpp"

#include <boost/json/value_from.hpp>
#include <thread>

#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "bind/service_status_json.hpp"
#include "sys/process.hpp"

namespace quorvane::api {

http::Response GetBindStatus(H& h, http::Request&) {
  return answerValue(200, boost::json::value_from(h.Bind.Status()));
}

http::Response ReloadBind(H& h, http::Request& request) {
  if (auto reloaded = h.Bind.Reload(); !reloaded)
    return faultAnswer("reload failed", reloaded.error(), "BIND_RELOAD_FAILED");
  h.audit(request, "RELOAD_BIND");
  return answerMessage(200, "BIND reloaded");
}

http::Response RestartBind(H& h, http::Request& request) {
  if (auto restarted = h.Bind.Restart(); !restarted)
    return faultAnswer("restart failed", restarted.error(), "BIND_NOT_RUNNING");
  h.audit(request, "RESTART_BIND");
  return answerMessage(200, "BIND restarted");
}

void restartManagerUnit(log::Logger& log) {
  auto ran = sys::run(
      {.argv = {"systemctl", "restart", std::string(kManagerUnit)}, .capture = sys::Capture::None});
  if (ran && ran->ok()) return;
  log.Error("manager self-restart failed: {}", ran ? ran->exitErrorText() : ran.error().message);
}

http::Response RestartManager(H& h, http::Request& request) {
  h.audit(request, "RESTART_MANAGER");
  // The delay lets the answer reach the client before systemd stops us; the
  // logger lives as long as the process.
  std::thread([&log = h.Log] {
    std::this_thread::sleep_for(kSelfRestartDelay);
    restartManagerUnit(log);
  }).detach();
  return answerMessage(200, "restart initiated");
}

}  // namespace quorvane::api
