#pragma once
// The open set-up endpoints of a fresh host: status, the installer run and
// its live log.

#include <memory>

#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::bind {
class Installer;
}

namespace quorvane::api {

struct H;
struct Authenticator;

// GET /setup/status: never fails.
http::Response SetupStatus(H& h, http::Request& request);
// POST /setup/run: open until set-up is complete, then authenticated.
http::Response SetupRun(H& h, const Authenticator& auth, http::Request& request);
// GET /setup/logs: the run's log as server-sent events, from its first line.
http::Response SetupLogs(H& h, http::Request& request);

// The installer's finisher: makes the certificate the run asked for and the
// zone storage, whether or not anyone follows the log.
void finishSetup(H& h, bind::Installer& installer);

}  // namespace quorvane::api
