#pragma once
// The open set-up endpoints of a fresh host: status, the installer run and
// its live log.

#include <functional>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/host_paths.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "store/config_store.hpp"

namespace quorvane::api {

struct H;
struct Authenticator;
class SlotLimit;

// GET /setup/status: never fails.
http::Response SetupStatus(H& h, http::Request& request);
// POST /setup/run: open until set-up is complete, then authenticated.
http::Response SetupRun(H& h, const Authenticator& auth, http::Request& request);
// GET /setup/logs: the run's log as server-sent events, from its first line,
// until the run ends; with no run going, the log there is and the end. Each
// client address holds only a few of these streams at once (429 beyond).
http::Response SetupLogs(H& h, SlotLimit& streams, http::Request& request);

// The end of a run that asked for a certificate: a self-signed one for the
// common name, valid ten years, and the TLS settings naming it in one write.
std::function<Result<void>(const std::string& commonName)> setupCertificateMaker(
    config::Store& config, const HostPaths& paths);

}  // namespace quorvane::api
