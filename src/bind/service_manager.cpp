#include "bind/service_manager.hpp"

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "bind/control_channel.hpp"
#include "sys/make_dirs.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"

namespace quorvane::bind {
namespace {

// systemctl with one verb, output discarded; exit status is the answer.
Result<void> systemctl(std::string_view verb, const std::string& unit) {
  auto ran = sys::run({.argv = {"systemctl", std::string(verb), unit},
                       .capture = sys::Capture::None,
                       .timeLimit = sys::limits::kServiceControl});
  if (!ran) return std::unexpected(ran.error());
  if (!ran->ok()) return fail(ran->exitErrorText());
  return {};
}

// rndc with one command. In-process over the control channel with the key
// from rndc.key; the rndc binary when that cannot be used (no key, an
// rndc.conf that may name another server or key, a channel that refuses
// us). named's own refusal of the command is its answer either way.
Result<void> rndc(const std::string& confPath, std::vector<std::string> arguments) {
  std::filesystem::path dir(confPath);
  std::error_code ec;
  if (!std::filesystem::exists(dir / "rndc.conf", ec)) {
    auto text = sys::readFile(dir / "rndc.key");
    auto key = text ? parseControlKey(*text) : Result<ControlKey>(std::unexpected(text.error()));
    if (key) {
      std::string command;
      for (const auto& argument : arguments) command += (command.empty() ? "" : " ") + argument;
      auto answered = controlCommand(*key, command);
      if (answered) return {};
      if (answered.error().kind != ErrorKind::Unavailable) return std::unexpected(answered.error());
    }
  }
  arguments.insert(arguments.begin(), "rndc");
  auto ran = sys::run({.argv = std::move(arguments),
                       .capture = sys::Capture::Combined,
                       .timeLimit = sys::limits::kControl});
  if (ran && ran->ok()) return {};
  return fail(sys::failureText(ran));
}

}  // namespace

Manager::Manager(std::string confPath, std::string zonesConfPath, std::string serviceName,
                 Info profile)
    : confPath_(confPath.empty() ? profile.BindConfPath : std::move(confPath)),
      zonesConfPath_(std::move(zonesConfPath)),
      serviceName_(serviceName.empty() ? "named" : std::move(serviceName)),
      profile_(std::move(profile)) {}

ServiceStatus Manager::Status() const {
  ServiceStatus status{serviceName_, "stopped", ""};
  auto ran = sys::run({.argv = {"systemctl", "is-active", serviceName_},
                       .capture = sys::Capture::Stdout,
                       .timeLimit = sys::limits::kQuery});
  if (!ran) return status;
  std::string_view output = sys::trimSpace(ran->output);
  if (ran->ok() && output == "active") {
    status.status = "running";
  } else {
    status.message = std::string(output);
  }
  return status;
}

Result<void> Manager::Reload() const {
  if (auto checked = CheckConf(profile_, confPath_); !checked) return checked;
  return systemctl("reload", serviceName_);
}

Result<Manager::Reloaded> Manager::ReloadZone(const std::string& zone) const {
  if (rndc(confPath_, {"reload", zone})) return Reloaded::ZoneAlone;
  if (auto reloaded = Reload(); !reloaded) return std::unexpected(reloaded.error());
  return Reloaded::WholeServer;
}

Result<void> Manager::Reconfigure(ConfCheck check) const {
  if (check == ConfCheck::Run) {
    if (auto checked = CheckConf(profile_, confPath_); !checked) return checked;
  }
  // named refuses a configuration it cannot load and keeps the one it has.
  if (rndc(confPath_, {"reconfig"})) return {};
  // The service reload gets no such refusal: the whole file is checked first.
  if (check == ConfCheck::AlreadyPassed) {
    if (auto checked = CheckConf(profile_, confPath_); !checked) return checked;
  }
  return systemctl("reload", serviceName_);
}

Result<void> Manager::Restart() const {
  return systemctl("restart", serviceName_);
}

std::string checkedConfFile(const Info& profile, const std::string& confDir) {
  if (profile.Family == "rhel" && confDir == profile.BindConfPath) return profile.BindMainConf;
  return (std::filesystem::path(confDir) / "named.conf").string();
}

Result<void> CheckConf(const Info& profile, const std::string& confDir) {
  auto ran = sys::run({.argv = {"named-checkconf", checkedConfFile(profile, confDir)},
                       .capture = sys::Capture::Combined,
                       .timeLimit = sys::limits::kChecker});
  if (ran && ran->ok()) return {};
  return fail(sys::failureText(ran));
}

std::string NamedConfMain(const std::string& confDir, const std::string& rfc1912Path) {
  std::string defaultZones = rfc1912Path.empty()
                                 ? fmt::format("include \"{}/named.conf.default-zones\";", confDir)
                                 : fmt::format("include \"{}\";", rfc1912Path);
  return fmt::format(
      "// Quorvane DNS Manager - Main BIND Configuration\n"
      "// Managed by Quorvane DNS Manager - do not edit directly\n"
      "\n"
      "include \"{0}/named.conf.options\";\n"
      "include \"{0}/named.conf.logging\";\n"
      "{1}\n"
      "include \"{0}/named.conf.local\";\n",
      confDir, defaultZones);
}

}  // namespace quorvane::bind
