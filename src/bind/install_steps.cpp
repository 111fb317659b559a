/*
 * Builds the ordered table of titled actions that installs, configures and starts BIND.
 * Installer::run walks it and stops at the first action that returns an error, so a step may rely
 * on what the earlier ones left behind: packages come before the chown to BIND's user, the mount
 * point before zones.conf, and the configuration files before the permissions, the check and the
 * start. The service helpers at the top try both unit names and accept the first that works.
 */
#include "bind/install_steps.hpp"

#include <algorithm>
#include <thread>

#include "bind/service_manager.hpp"
#include "sys/make_dirs.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"

namespace quorvane::bind {
namespace {

namespace fs = std::filesystem;

// Tried in this order by the enable, start and verify steps; one success is enough, so a host
// needs only one of the two names.
const char* const kUnits[] = {"named", "bind9"};

// A unit counts as enabled when systemctl succeeds or when its output shows that the name is only
// an alias or a linked unit. If systemctl could not be run for one name, the next is still tried.
Result<void> enableBind() {
  for (const char* unit : kUnits) {
    auto ran = sys::run({.argv = {"systemctl", "enable", unit},
                         .capture = sys::Capture::Combined,
                         .timeLimit = sys::limits::kServiceControl});
    if (!ran) continue;
    std::string output = ran->output;
    // Lower-cased so that the searches below also match "Alias" or "Linked unit".
    std::transform(output.begin(), output.end(), output.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // systemd refuses to enable an alias (bind9 on Debian); the unit behind it is.
    if (ran->ok() || output.find("alias") != std::string::npos ||
        output.find("linked unit") != std::string::npos)
      return {};
  }
  return fail("could not enable BIND service (tried named and bind9)");
}

// Uses restart because it starts a stopped unit and also makes a BIND that is already running load
// the files just written.
Result<void> startBind() {
  for (const char* unit : kUnits)
    if (runSilent({"systemctl", "restart", unit})) return {};
  return fail("could not start BIND service (tried named and bind9)");
}

// Needs both a zero exit and the exact word, so a unit still "activating" does not count; trimming
// removes the newline systemctl prints.
bool unitActive(const char* unit) {
  auto ran = sys::run({.argv = {"systemctl", "is-active", unit},
                       .capture = sys::Capture::Stdout,
                       .timeLimit = sys::limits::kQuery});
  return ran && ran->ok() && sys::trimSpace(ran->output) == "active";
}

Result<void> makeDir(const fs::path& dir) {
  return sys::makeDirs(dir, 0755);
}

}  // namespace

// The actions refer to the installer and its profile by reference, so the table must not outlive
// the installer. Values built here, such as owner and conf, are captured by copy because they are
// gone once this function returns.
std::vector<InstallStep> installSteps(Installer& installer, const std::string& mountPoint) {
  const Info& p = installer.host().profile;
  const HostPaths& paths = installer.host().paths;
  const std::string product = p.Family == "debian" ? "BIND9" : "BIND";
  const std::string owner = p.BindUser + ":" + p.BindUser;
  const fs::path conf = p.BindConfPath;
  const bool dnf = p.PackageManager == "dnf";
  // Takes argv by value and appends the profile's packages: on RHEL, dnf install -y -q becomes dnf
  // install -y -q bind bind-utils.
  auto withPackages = [&p](std::vector<std::string> argv) {
    argv.insert(argv.end(), p.BindPackages.begin(), p.BindPackages.end());
    return argv;
  };
  auto wait = installer.host().verifyWait;

  return {
      {"Checking DNS resolution", [&installer] { return ensureResolution(installer); }},
      {"Updating package list",
       [&installer, &p, dnf] {
         return runCmd(installer,
                       dnf ? std::vector<std::string>{"dnf", "makecache", "-q"}
                           : std::vector<std::string>{"apt-get", "update", "-qq"},
                       p);
       }},
      {"Installing " + product,
       [&installer, &p, dnf, withPackages] {
         return runCmd(installer,
                       dnf ? withPackages({"dnf", "install", "-y", "-q"})
                           : withPackages({"apt-get", "install", "-y", "-qq"}),
                       p);
       }},
      {"Creating log directory",
       [paths, owner]() -> Result<void> {
         // named writes its logs here under its own account, so the directory is handed to that
         // user, who must exist by now.
         if (auto made = makeDir(paths.bindLogDir); !made) return made;
         return runSilent({"chown", owner, paths.bindLogDir.string()});
       }},
      {"Creating mount point: " + mountPoint, [mountPoint] { return makeDir(mountPoint); }},
      {"Writing named.conf (include structure)",
       [&p, conf]() -> Result<void> {
         // The later named.conf.* steps write into this directory without creating it, so it has
         // to exist from here on.
         if (auto made = makeDir(conf); !made) return made;
         return writeFile(p.BindMainConf, NamedConfMain(p.BindConfPath, p.RFC1912Zones));
       }},
      {"Writing named.conf.options",
       [&p, conf] {
         return writeFile(conf / "named.conf.options", installerOptionsText(p.BindCacheDir));
       }},
      {"Writing named.conf.logging",
       [paths, conf] {
         return writeFile(conf / "named.conf.logging", loggingText(paths.bindLogDir));
       }},
      {"Writing named.conf.default-zones",
       [&installer, &p, conf]() -> Result<void> {
         // Where the system has its own zones file, its path has already gone into the main
         // configuration through NamedConfMain, so nothing is written and the step still succeeds.
         if (!p.RFC1912Zones.empty()) {
           installer.log("  Skipped — using system RFC 1912 file: " + p.RFC1912Zones);
           return {};
         }
         return writeFile(conf / "named.conf.default-zones", defaultZonesText(p.BindConfPath));
       }},
      {"Writing named.conf.local",
       [conf, mountPoint] { return writeFile(conf / "named.conf.local", localText(mountPoint)); }},
      {"Creating zones.conf at mount point",
       [mountPoint]() -> Result<void> {
         fs::path zonesConf = fs::path(mountPoint) / "zones.conf";
         std::error_code error;
         // An existing zones.conf is kept, so running the installation again does not wipe the
         // zones declared in it. symlink_status looks at the link itself, so even a dangling link
         // counts as existing and is not replaced.
         if (fs::exists(fs::symlink_status(zonesConf, error))) return {};
         return writeFile(zonesConf, kZonesConfHeader);
       }},
      {"Setting file permissions",
       [&installer, &p, owner]() -> Result<void> {
         // The step never fails (named-checkconf and the start judge the
         // result), but what did not work is said in the log.
         auto attempt = [&installer](std::vector<std::string> argv) {
           std::string command;
           // Joins the words with single spaces for the warning, before argv is moved into
           // runSilent.
           for (const auto& word : argv) command += (command.empty() ? "" : " ") + word;
           if (auto ran = runSilent(std::move(argv)); !ran)
             installer.log("  Warning: " + command + ": " + ran.error().message);
         };
         attempt({"chown", "-R", owner, p.BindConfPath});
         if (p.Family == "rhel") {
           attempt({"restorecon", "-rv", p.BindConfPath});
           // On RHEL the main file is /etc/named.conf, outside /etc/named, so the recursive call
           // above does not reach it.
           attempt({"restorecon", p.BindMainConf});
           installer.log("  SELinux contexts restored on " + p.BindConfPath);
         }
         return {};
       }},
      {"Checking BIND configuration",
       [&installer, &p] {
         // Goes through runCmd so that the checker's messages reach the log; an error here ends
         // the run before the service is enabled or restarted.
         return runCmd(installer, {"named-checkconf", p.BindMainConf}, p);
       }},
      {"Enabling BIND service", [] { return enableBind(); }},
      {"Starting BIND service", [] { return startBind(); }},
      {"Verifying BIND is running",
       [wait]() -> Result<void> {
         // A service can look active right after its start and then exit, so BIND gets verifyWait
         // to settle before it is asked.
         std::this_thread::sleep_for(wait);
         for (const char* unit : kUnits)
           if (unitActive(unit)) return {};
         return fail("BIND (named/bind9) is not active after start");
       }},
  };
}

}  // namespace quorvane::bind
