/*
 * Gets name lookups working for the installer and later puts the resolver file back.
 * ensureResolution changes nothing when lookups already work; otherwise it stores a record of the
 * resolver path in the Installer and writes a temporary file there. restoreResolver takes that
 * record and recreates the link or the content from it. The record is the only connection between
 * the two.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bind/install_steps.hpp"
#include "sys/errno_text.hpp"
#include "sys/make_dirs.hpp"
#include "sys/text.hpp"

namespace quorvane::bind {
namespace {

constexpr const char* kTemporaryResolver =
    "# Temporary — added by Quorvane DNS Manager installer\n"
    "# Original is restored automatically after setup completes.\n"
    "nameserver 1.1.1.1\n"
    "nameserver 8.8.8.8\n";

// Written in place: the file is new, nothing reads it half-written but us.
Result<void> writeDirect(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail("open " + path.string() + ": " + sys::errnoText(errno));
  out << text;
  // Buffered text may reach the disk only on close, so the stream is tested after it.
  out.close();
  if (!out) return fail("write " + path.string() + ": " + sys::errnoText(errno));
  // The file was created under the process umask, which may keep other users from reading it.
  // Failing to set the mode is not treated as an error.
  std::error_code ignored;
  std::filesystem::permissions(path, std::filesystem::perms(0644), ignored);
  return {};
}

// What was at the resolver path: a link target, the content, or nothing.
Installer::ResolverRecord recordResolver(const std::filesystem::path& path) {
  // fixed is set even when nothing was at the path, so that restoreResolver still removes the
  // temporary file.
  Installer::ResolverRecord record{.fixed = true};
  struct stat st {};
  // lstat looks at the link itself, so a link whose target is missing is recorded too.
  if (::lstat(path.c_str(), &st) != 0) return record;
  if (S_ISLNK(st.st_mode)) {
    std::error_code error;
    auto target = std::filesystem::read_symlink(path, error);
    if (!error) record.symlink = target.string();
  }
  if (auto content = sys::readFile(path)) record.backup = std::move(*content);
  return record;
}

}  // namespace

Result<void> ensureResolution(Installer& installer) {
  const auto& host = installer.host();
  const std::string& checkHost = host.profile.DNSCheckHost;
  const std::filesystem::path& resolv = host.paths.resolvConf;
  if (host.dnsWorks(checkHost)) {
    installer.log("  DNS resolution OK");
    return {};
  }
  installer.log("  DNS resolution failed — cannot reach " + checkHost + ".");
  installer.log("  Temporarily replacing " + resolv.string() +
                " with public DNS (1.1.1.1, 8.8.8.8).");
  // Recorded before the unlink, which destroys the original. The unlink has to precede the write:
  // opening a symlink for writing would overwrite its target instead of replacing the link.
  installer.setResolverRecord(recordResolver(resolv));
  ::unlink(resolv.c_str());
  if (auto written = writeDirect(resolv, kTemporaryResolver); !written) {
    installer.setResolverRecord({});
    return failWrapped("writing " + resolv.string(), written.error());
  }
  // On this failure the record stays in the installer, so restoreResolver can still undo the
  // replacement.
  if (!host.dnsWorks(checkHost))
    return fail("DNS still failing after switching to public resolvers — network unreachable?");
  installer.log("  DNS now working via public resolvers.");
  return {};
}

void restoreResolver(Installer& installer) {
  Installer::ResolverRecord record = installer.takeResolverRecord();
  if (!record.fixed) return;
  const std::filesystem::path& resolv = installer.host().paths.resolvConf;
  const std::string name = resolv.string();
  ::unlink(resolv.c_str());
  // The link is tried first because a record may hold both a target and content. With neither, the
  // path stays absent. Failures are only logged, as there is no result to return.
  if (!record.symlink.empty()) {
    std::error_code error;
    std::filesystem::create_symlink(record.symlink, resolv, error);
    if (error)
      installer.log("  Warning: failed to restore " + name + " symlink to " + record.symlink +
                    ": " + sys::lowerFirst(error.message()));
    else
      installer.log("  Restored original " + name + " symlink (" + record.symlink + ").");
  } else if (record.backup) {
    if (auto written = writeDirect(resolv, *record.backup); !written)
      installer.log("  Warning: failed to restore " + name + ": " + written.error().message);
    else
      installer.log("  Restored original " + name + ".");
  }
}

}  // namespace quorvane::bind
