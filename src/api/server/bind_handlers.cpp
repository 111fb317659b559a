/*
 * Turns HTTP requests into actions on the BIND service and on the manager's own systemd unit.
 * Reload and restart call bind::Manager first and write the audit entry only on success; a failure
 * leaves early with a fault answer. The manager's own restart runs the other way round: audit,
 * answer, then systemctl from a detached thread.
 */
#include "api/server/bind_handlers.hpp"

#include <boost/json/value_from.hpp>
#include <thread>

#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"
#include "bind/service_status_json.hpp"
#include "sys/process.hpp"

namespace quorvane::api {

http::Response GetBindStatus(bind::Manager& bind, http::Request&) {
  return answerValue(200, boost::json::value_from(bind.Status()));
}

http::Response ReloadBind(bind::Manager& bind, audit::Logger* audit, http::Request& request) {
  if (auto reloaded = bind.Reload(); !reloaded)
    return faultAnswer("reload failed", reloaded.error(), "BIND_RELOAD_FAILED");
  auditRequest(audit, request, "RELOAD_BIND");
  return answerMessage(200, "BIND reloaded");
}

http::Response RestartBind(bind::Manager& bind, audit::Logger* audit, http::Request& request) {
  if (auto restarted = bind.Restart(); !restarted)
    return faultAnswer("restart failed", restarted.error(), "BIND_NOT_RUNNING");
  auditRequest(audit, request, "RESTART_BIND");
  return answerMessage(200, "BIND restarted");
}

void restartManagerUnit(log::Logger& log) {
  auto ran = sys::run({.argv = {"systemctl", "restart", std::string(kManagerUnit)},
                       .capture = sys::Capture::None,
                       .timeLimit = sys::limits::kServiceControl});
  // Output is not captured, so a failure is described by the exit text, or by the launch error
  // when the command did not run at all.
  if (ran && ran->ok()) return;
  log.Error("manager self-restart failed: {}", ran ? ran->exitErrorText() : ran.error().message);
}

http::Response RestartManager(log::Logger& log, audit::Logger* audit, http::Request& request) {
  // Audited up front, because this process may be gone once systemctl acts.
  auditRequest(audit, request, "RESTART_MANAGER");
  // The delay lets the answer reach the client before systemd stops us; the
  // logger lives as long as the process.
  std::thread([&log] {
    std::this_thread::sleep_for(kSelfRestartDelay);
    restartManagerUnit(log);
  }).detach();
  return answerMessage(200, "restart initiated");
}

}  // namespace quorvane::api
