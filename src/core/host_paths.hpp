/*
 * Holds five base locations as fields and works out the other file paths from them on each call,
 * so changing serviceDir or bindLogDir also moves the files beneath it. production() hands out the
 * defaults as they stand, while rootedAt() puts the same layout below another directory. Nothing
 * here touches the disk.
 */
#pragma once
// Every fixed host path of the service in one value. Production uses the
// defaults; tests root a HostPaths in a temporary directory.

#include <filesystem>

namespace quorvane {

struct HostPaths {
  std::filesystem::path serviceDir = "/etc/quorvane-dns-manager";
  std::filesystem::path osRelease = "/etc/os-release";
  std::filesystem::path resolvConf = "/etc/resolv.conf";
  std::filesystem::path bindLogDir = "/var/log/named";
  std::filesystem::path bindKeyDir = "/var/cache/bind";

  std::filesystem::path configFile() const { return serviceDir / "config.env"; }
  std::filesystem::path securityFile() const { return serviceDir / "security.json"; }
  std::filesystem::path tokensFile() const { return serviceDir / "api-tokens.json"; }
  std::filesystem::path bindOptionsFile() const { return serviceDir / "bind-options.json"; }
  std::filesystem::path templatesFile() const { return serviceDir / "zone-templates.json"; }
  std::filesystem::path auditLog() const { return serviceDir / "audit.log"; }
  std::filesystem::path webhooksFile() const { return serviceDir / "webhooks.json"; }
  std::filesystem::path certDir() const { return serviceDir / "certs"; }
  std::filesystem::path certFile() const { return certDir() / "server.crt"; }
  std::filesystem::path keyFile() const { return certDir() / "server.key"; }
  std::filesystem::path queryLog() const { return bindLogDir / "query.log"; }

  static HostPaths production() { return HostPaths{}; }

  // The same layout under root, for tests.
  static HostPaths rootedAt(const std::filesystem::path& root) {
    // p starts out with the production defaults, so a field added above must also be assigned
    // here, or it keeps pointing at the real host.
    HostPaths p;
    // The right-hand parts have no leading slash: operator/ drops root when its right operand is
    // an absolute path.
    p.serviceDir = root / "etc/quorvane-dns-manager";
    p.osRelease = root / "etc/os-release";
    p.resolvConf = root / "etc/resolv.conf";
    p.bindLogDir = root / "var/log/named";
    p.bindKeyDir = root / "var/cache/bind";
    return p;
  }
};

}  // namespace quorvane
