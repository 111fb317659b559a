#pragma once
// The service's handle on the running BIND daemon, through systemctl, and the
// text of BIND's main configuration file.

#include <string>

#include "bind/host_profile.hpp"
#include "bind/service_status.hpp"
#include "core/error.hpp"

namespace quorvane::bind {

class Manager {
 public:
  // Empty arguments get the defaults: the profile's BindConfPath and "named".
  Manager(std::string confPath, std::string zonesConfPath, std::string serviceName, Info profile);

  // systemctl is-active: "running" only on exit 0 with output "active".
  ServiceStatus Status() const;
  // named-checkconf first; a failing check leaves BIND untouched.
  Result<void> Reload() const;
  // Only zone's file changed: rndc reloads that zone alone, so the cost does
  // not grow with the number of zones. Without a usable control channel (no
  // key, channel off, BIND does not know the zone yet) it falls back to Reload.
  enum class Reloaded { ZoneAlone, WholeServer };
  Result<Reloaded> ReloadZone(const std::string& zone) const;
  // The zone list changed: named-checkconf (unless the caller's own check of
  // the new declaration passed), then rndc reconfig, which loads added zones
  // and drops removed ones without reloading the others; falls back to
  // named-checkconf and the service reload when rndc cannot be used.
  enum class ConfCheck { Run, AlreadyPassed };
  Result<void> Reconfigure(ConfCheck check = ConfCheck::Run) const;
  Result<void> Restart() const;

  const std::string& confPath() const { return confPath_; }
  const std::string& zonesConfPath() const { return zonesConfPath_; }
  const std::string& serviceName() const { return serviceName_; }
  const Info& profile() const { return profile_; }

 private:
  std::string confPath_;
  std::string zonesConfPath_;
  std::string serviceName_;
  Info profile_;
};

// The main file for confDir: the profile's BindMainConf on a rhel host whose
// confDir is its BindConfPath, else confDir/named.conf.
std::string checkedConfFile(const Info& profile, const std::string& confDir);
// named-checkconf on that file; the error text is what the checker printed.
Result<void> CheckConf(const Info& profile, const std::string& confDir);
std::string NamedConfMain(const std::string& confDir, const std::string& rfc1912Path);

}  // namespace quorvane::bind
