/*
 * Serves the HTTPS settings on top of the configuration store and the certificate functions. The
 * two writing handlers first bind the body into a small struct, and nothing is generated or saved
 * unless that succeeds. SettingsSSLGenerate stores the paths of the new files, which
 * SettingsSSLStatus later reads to describe the certificate. Generating does not switch the
 * listener on; only SettingsSSLConfig writes that switch and the listen address.
 */
#include "api/access/ssl_handlers.hpp"

#include <string>

#include "access/certificates.hpp"
#include "access/certificates_json.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "http/listen_address.hpp"

namespace quorvane::api {
namespace {

constexpr int kDefaultYears = 10;
// Longer than any sensible self-signed certificate, and well inside the
// dates X.509 can express.
constexpr std::int64_t kMaxYears = 100;

struct GenerateRequest {
  std::string commonName;
  int years = kDefaultYears;
};

Result<GenerateRequest> bindGenerate(const std::string& text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto commonName = body->text("common_name", Need::Required);
  if (!commonName) return std::unexpected(commonName.error());
  auto years = body->integer("years");
  if (!years) return std::unexpected(years.error());
  // A missing "years" and an explicit 0 both mean the default: 0 gives 10, 1 gives 1, 100 is
  // accepted, while -1 and 101 are refused.
  std::int64_t count = years->value_or(0);
  // The range is checked on the 64-bit value before it is narrowed to int below, so a huge number
  // is refused instead of being cut down to a plausible one.
  if (count < 0 || count > kMaxYears) {
    return fail("member \"years\" must be from 0 to " + std::to_string(kMaxYears));
  }
  return GenerateRequest{std::move(*commonName),
                         count == 0 ? kDefaultYears : static_cast<int>(count)};
}

struct ListenerRequest {
  bool enabled = false;
  std::string listenAddr;
};

Result<ListenerRequest> bindListener(const std::string& text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto enabled = body->boolean("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  auto listenAddr = body->text("listen_addr");
  if (!listenAddr) return std::unexpected(listenAddr.error());
  // The port goes to the firewall and the whole value into config.env.
  if (!listenAddr->empty()) {
    // Only a non-empty address is checked. An empty one is stored as it is, and activePorts then
    // falls back to the default TLS port.
    if (auto port = http::settingsListenPort(*listenAddr); !port)
      return failWrapped("member \"listen_addr\"", port.error());
  }
  // Leaving "enabled" out counts as false, so a request that sends only an address also switches
  // the listener off.
  return ListenerRequest{enabled->value_or(false), std::move(*listenAddr)};
}

}  // namespace

http::Response SettingsSSLStatus(config::Store& config, http::Request&) {
  config::SSLConfig ssl = config.GetSSLConfig();
  // Stays null when the files are missing or cannot be loaded; neither case turns the status
  // answer into an error.
  boost::json::value cert = nullptr;
  if (certs::CertificateExists(ssl.certPath, ssl.keyPath)) {
    if (auto info = certs::LoadCertInfo(ssl.certPath, ssl.keyPath)) cert = certs::toJson(*info);
  }
  return answer(200, {{"enabled", ssl.enabled},
                      {"listen_addr", ssl.listenAddr},
                      {"cert_path", ssl.certPath},
                      {"key_path", ssl.keyPath},
                      {"cert", std::move(cert)}});
}

http::Response SettingsSSLGenerate(config::Store& config, const HostPaths& paths,
                                   http::Request& request) {
  auto wanted = bindGenerate(request.body);
  if (!wanted) return invalidAnswer("invalid request", wanted.error());
  auto info = certs::GenerateSelfSigned(paths.certDir(), wanted->commonName, wanted->years);
  if (!info) return faultAnswer("failed to generate certificate", info.error());
  // Saved only after generation succeeded, so a failed attempt leaves the configured paths as they
  // were. Both paths go in one call because a certificate is of use only with its own key.
  if (auto saved = config.SetMany({{"CERT_PATH", info->certPath}, {"KEY_PATH", info->keyPath}});
      !saved) {
    return faultAnswer("failed to save certificate paths", saved.error());
  }
  return answer(200, {{"success", true},
                      {"cert", certs::toJson(*info)},
                      {"message", "Certificate generated successfully"}});
}

http::Response SettingsSSLConfig(config::Store& config, http::Request& request) {
  auto wanted = bindListener(request.body);
  if (!wanted) return invalidAnswer("invalid request", wanted.error());
  // The switch is stored as text, and activePorts compares it with exactly "true", so another
  // spelling here would drop the TLS port from its list.
  if (auto saved = config.SetMany({{"SSL_ENABLED", wanted->enabled ? "true" : "false"},
                                   {"SSL_LISTEN_ADDR", wanted->listenAddr}});
      !saved) {
    return faultAnswer("failed to save configuration", saved.error());
  }
  return answer(200, {{"success", true},
                      {"message", "SSL configuration updated. Service restart may be required."}});
}

}  // namespace quorvane::api
