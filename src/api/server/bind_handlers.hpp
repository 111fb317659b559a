#pragma once
// BIND control endpoints (status, reload, restart) and the restart of the
// management service itself.

#include <chrono>
#include <string_view>

#include "bind/service_manager.hpp"
#include "core/logger.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "observe/audit.hpp"

namespace quorvane::api {

// GET /api/v1/bind/status: the ServiceStatus; never fails.
http::Response GetBindStatus(bind::Manager& bind, http::Request& request);
// POST /api/v1/bind/reload: configuration check, then reload.
http::Response ReloadBind(bind::Manager& bind, audit::Logger* audit, http::Request& request);
// POST /api/v1/bind/restart
http::Response RestartBind(bind::Manager& bind, audit::Logger* audit, http::Request& request);
// POST /api/v1/admin/restart-manager: answers first, restarts after a delay.
http::Response RestartManager(log::Logger& log, audit::Logger* audit, http::Request& request);

inline constexpr std::string_view kManagerUnit = "quorvane-dns-manager";
inline constexpr std::chrono::milliseconds kSelfRestartDelay{500};

// systemctl restart of the service's own unit; a failure is only logged.
void restartManagerUnit(log::Logger& log);

}  // namespace quorvane::api
