#pragma once
// The pieces of an installer run: its commands, files, resolver switch and
// the table of sixteen steps.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bind/installer.hpp"
#include "core/error.hpp"

namespace quorvane::bind {

// Output lines (stdout and stderr, up to 64 KiB each) logged as "  %s";
// Debian hosts get the two non-interactive variables.
Result<void> runCmd(Installer& installer, std::vector<std::string> argv, const Info& profile);
Result<void> runSilent(std::vector<std::string> argv);
// PATH.quorv.tmp (0644), then renamed over PATH.
Result<void> writeFile(const std::filesystem::path& path, const std::string& text);

// Step 1, and the restore that ends every run.
Result<void> ensureResolution(Installer& installer);
void restoreResolver(Installer& installer);

// The file texts of steps 7 to 11.
std::string installerOptionsText(const std::string& cacheDir);
std::string loggingText(const std::filesystem::path& logDir);
std::string defaultZonesText(const std::string& confDir);
std::string localText(const std::string& mountPoint);
extern const char* const kZonesConfHeader;

struct InstallStep {
  std::string title;
  std::function<Result<void>()> action;
};

std::vector<InstallStep> installSteps(Installer& installer, const std::string& mountPoint);

}  // namespace quorvane::bind
