/*
 * Reports how far a host's set-up is, starts the installer and streams its log. SetupRun checks
 * the mount point, stores the server identity and MOUNT_POINT, and only then starts h.Installer,
 * whose state the status and log handlers read. The SETUP_COMPLETE setting decides whether a run
 * must be authenticated. The function built by setupCertificateMaker creates a certificate and
 * then switches TLS on in the config store.
 */
#include "api/server/setup_handlers.hpp"

#include <boost/json/object.hpp>
#include <chrono>
#include <thread>

#include "access/certificates.hpp"
#include "api/common/handler_context.hpp"
#include "api/common/json_response.hpp"
#include "api/guards/auth_guard.hpp"
#include "api/guards/scope_guard.hpp"
#include "api/guards/slot_limit.hpp"
#include "api/server/setup_identity.hpp"
#include "bind/installer.hpp"
#include "core/json.hpp"
#include "sys/client_key.hpp"
#include "sys/make_dirs.hpp"
#include "zones/mount_point.hpp"
#include "zones/path_setting.hpp"

namespace quorvane::api {
namespace {

// A new log line can wait about this long before it is sent.
constexpr auto kLogPollInterval = std::chrono::milliseconds(300);
constexpr int kCertificateYears = 10;

struct RunRequest {
  std::string mountPoint;
  bool generateSSL = false;
  std::string commonName;
};

// A body that cannot be decoded is no refusal: whatever members could be
// read are used.
RunRequest lenientRunRequest(std::string_view body) {
  RunRequest run;
  auto value = json::parse(body);
  if (!value || !value->is_object()) return run;
  const auto& o = value->get_object();
  if (auto* v = o.if_contains("mount_point"); v && v->is_string())
    run.mountPoint = std::string(v->get_string());
  // A member of the wrong JSON type is skipped and keeps its default: "generate_ssl": "true",
  // given as a string, leaves the flag false.
  if (auto* v = o.if_contains("generate_ssl"); v && v->is_bool()) run.generateSSL = v->get_bool();
  if (auto* v = o.if_contains("common_name"); v && v->is_string())
    run.commonName = std::string(v->get_string());
  return run;
}

bool setupComplete(H& h) {
  // Only the exact text "true" counts; "1" or "TRUE" reads as not complete.
  return h.Config.Get("SETUP_COMPLETE") == "true";
}

std::string mainConfFile(H& h) {
  const bind::Info& profile = h.Bind.profile();
  std::string configured = h.Config.Get("BIND_CONF_PATH");
  // The configured directory is used only when it differs from the profile's and the family is not
  // "rhel": /srv/bind then gives /srv/bind/named.conf. In the other cases the profile's own main
  // file stands.
  if (!configured.empty() && configured != profile.BindConfPath && profile.Family != "rhel")
    return (std::filesystem::path(configured) / "named.conf").string();
  return profile.BindMainConf;
}

boost::json::object snapshotJson(const bind::StatusSnapshot& s) {
  boost::json::object o{
      {"bind_installed", s.bind_installed},
      {"bind_running", s.bind_running},
      {"config_valid", s.config_valid},
      {"mount_point_set", s.mount_point_set},
      {"setup_done", s.setup_done},
      {"installing", s.installing},
      {"failed", s.failed},
  };
  if (!s.mount_point.empty()) o["mount_point"] = s.mount_point;
  return o;
}

// One event per log line; a line holding line breaks stays one event.
std::string event(std::string_view data) {
  // Each line of the text needs its own "data: " prefix, and the blank line at the end closes the
  // event. "a\r\nb" becomes "data: a\ndata: b\n\n".
  std::string frame = "data: ";
  for (char c : data) {
    if (c == '\n')
      frame += "\ndata: ";
    else if (c != '\r')
      frame += c;
  }
  return frame + "\n\n";
}

// Shared by the early IsRunning check and a refused Start, so a caller sees the same conflict in
// both cases.
http::Response alreadyRunning() {
  return errorAnswer("installation already running", Error{"", ErrorKind::Conflict});
}

}  // namespace

http::Response SetupStatus(H& h, http::Request&) {
  std::string mount = h.mountPoint().string();
  bind::StatusSnapshot snapshot = bind::CheckStatus(h.Installer, mount, mainConfFile(h));
  // The stored flag can only raise setup_done; it does not clear what CheckStatus found.
  if (setupComplete(h)) snapshot.setup_done = true;
  return answerValue(200, snapshotJson(snapshot));
}

http::Response SetupRun(H& h, const Authenticator& auth, http::Request& request) {
  // These guards come before the body is read and before anything is written. Each gives an answer
  // only when it refuses.
  if (setupComplete(h)) {
    if (auto refused = checkRequestAuth(auth, request)) return std::move(*refused);
    if (auto refused = ScopeGuard()(request)) return std::move(*refused);
  }
  RunRequest run = lenientRunRequest(request.body);
  // Stricter than lenientRunRequest: a name or address that fails the check ends the request here,
  // before a directory is made.
  auto identity = serverIdentityOf(request.body);
  if (!identity) return invalidAnswer("invalid server name or address", identity.error());
  std::filesystem::path mount =
      run.mountPoint.empty() ? h.mountPoint() : std::filesystem::path(run.mountPoint);
  // The path is written into BIND's configuration and holds the service's data.
  if (auto usable =
          zones::checkPathSetting(mount, h.paths.serviceDir, zones::Presence::MayBeCreated);
      !usable)
    return errorAnswer("invalid mount point", usable.error());
  // The path is the caller's: one that cannot be made is a bad request.
  if (auto made = sys::makeDirs(mount, 0755); !made)
    return errorAnswer("cannot create mount point", asKind(ErrorKind::Invalid, made.error()));
  // Checked again now that the directory exists, this time without the MayBeCreated allowance.
  if (auto usable = zones::checkPathSetting(mount, h.paths.serviceDir); !usable)
    return errorAnswer("invalid mount point", usable.error());
  // Refuses before the zone defaults and MOUNT_POINT are overwritten under a run in progress.
  // Another run may still begin after this check, so the result of Start below has the last word.
  if (h.Installer.IsRunning()) return alreadyRunning();
  if (auto saved = saveServerIdentity(mount, *identity); !saved)
    return errorAnswer("failed to save zone defaults", saved.error());
  // The run is started only for a mount point the service will use.
  if (auto saved = h.Config.Set("MOUNT_POINT", mount.string()); !saved)
    return errorAnswer("failed to save mount point", saved.error());
  std::optional<std::string> certificateFor;
  // A certificate takes both members; generate_ssl without a common name starts the run with no
  // certificate.
  if (run.generateSSL && !run.commonName.empty()) certificateFor = run.commonName;
  if (!h.Installer.Start(mount.string(), std::move(certificateFor))) return alreadyRunning();
  return answer(200, {{"message", "installation started"}, {"mount_point", mount.string()}});
}

http::Response SetupLogs(H& h, SlotLimit& streams, http::Request& request) {
  // The slot is counted per client key and then moved into the stream's closure, so it is held as
  // long as that closure lives, not just until this handler returns.
  auto slot = streams.tryTake(sys::clientKey(request.clientAddress));
  if (!slot) {
    auto refused = answerCode(429, "too many set-up log streams open", "TOO_MANY_STREAMS");
    refused.header("Retry-After", "5");
    return refused;
  }
  http::Response response =
      http::Response::eventStream([&h, slot = std::move(slot)](http::StreamWriter& out) {
        // Counts the lines sent. Each stream starts at 0 and so replays the log from its
        // beginning.
        size_t cursor = 0;
        while (!out.clientGone()) {
          // A run has ended only once its resolver file is restored: its last
          // lines are in the log by then.
          bool ended = !h.Installer.IsRunning();
          // Must come after ended is read. The other way round, lines logged between the two calls
          // would be lost when the stream returns below.
          for (const auto& line : h.Installer.LogsSince(cursor)) {
            if (!out.write(event(line))) return;
            ++cursor;
          }
          // The last event ends the stream whether or not it reached the client.
          if (ended && h.Installer.IsDone()) {
            out.write(event("__DONE__"));
            return;
          }
          if (ended && h.Installer.IsFailed()) {
            out.write(event("__FAILED__"));
            return;
          }
          // No run to follow: what log there is has been sent.
          if (ended) return;
          std::this_thread::sleep_for(kLogPollInterval);
        }
      });
  // Tells nginx not to buffer the answer, which would hold events back.
  response.header("X-Accel-Buffering", "no");
  return response;
}

std::function<Result<void>(const std::string&)> setupCertificateMaker(config::Store& config,
                                                                      const HostPaths& paths) {
  // config is kept by reference and must outlive the returned function. The certificate directory
  // is taken from paths now, not at each call.
  return [&config, certDir = paths.certDir()](const std::string& commonName) -> Result<void> {
    auto made = certs::GenerateSelfSigned(certDir, commonName, kCertificateYears);
    if (!made) return std::unexpected(made.error());
    // Reached only once the certificate has been made, so a failed generation leaves the TLS
    // settings as they were.
    return config.SetMany({{"SSL_ENABLED", "true"},
                           {"SSL_LISTEN_ADDR", ":8085"},
                           {"CERT_PATH", made->certPath},
                           {"KEY_PATH", made->keyPath}});
  };
}

}  // namespace quorvane::api
