/*
 * Decides whether a directory named in a setting may be used. The text comes first: its
 * characters, its normal form, then its place relative to system directories and the service's
 * own. Only after that is the file system asked, and an existing directory is resolved and its
 * place checked again. The order matters, because checkPlace compares plain strings and relies on
 * the path being absolute and spelt in one way.
 */
#include "zones/path_setting.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "sys/errno_text.hpp"
#include "zones/mount_point.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

// Directories of the host itself: a setting may name what lies below them
// (BIND's /etc/bind, /var/lib/...), never the directory as a whole.
constexpr std::array<std::string_view, 22> kSystemDirs = {
    "/",        "/etc",       "/usr",     "/usr/local", "/bin",  "/sbin", "/lib", "/lib32",
    "/lib64",   "/libx32",    "/boot",    "/dev",       "/proc", "/sys",  "/run", "/var",
    "/var/lib", "/var/cache", "/var/log", "/tmp",       "/root", "/home"};

// Kernel views and devices: nothing below them is storage.
constexpr std::array<std::string_view, 3> kPseudoTrees = {"/proc", "/sys", "/dev"};

Error invalid(std::string message) {
  return Error{std::move(message), ErrorKind::Invalid};
}

// The slash test keeps the match on whole elements: "/proc/1" is within "/proc", but "/process" is
// not.
bool within(std::string_view path, std::string_view dir) {
  return path == dir ||
         (path.starts_with(dir) && path.size() > dir.size() && path[dir.size()] == '/');
}

// "/a/b" spelt once: no empty, "." or ".." element and no trailing slash.
bool isNormal(std::string_view text) {
  if (text == "/") return true;
  if (text.ends_with('/')) return false;
  // Skips the leading slash, so the caller must already know the path is absolute. For "/a//b" the
  // first element is "a", the next search starts at the second slash and finds an empty element,
  // and the path is refused.
  std::size_t at = 1;
  while (at <= text.size()) {
    std::size_t next = text.find('/', at);
    if (next == std::string_view::npos) next = text.size();
    std::string_view element = text.substr(at, next - at);
    if (element.empty() || element == "." || element == "..") return false;
    at = next + 1;
  }
  return true;
}

Result<void> checkPlace(const std::string& text, const fs::path& serviceDir) {
  // Matches the whole path only, so "/etc" is refused and "/etc/bind" passes. It also catches "/",
  // which within() does not treat as holding everything below it.
  if (std::ranges::find(kSystemDirs, std::string_view(text)) != kSystemDirs.end())
    return std::unexpected(invalid(fmt::format("{} is a system directory", text)));
  for (std::string_view tree : kPseudoTrees)
    if (within(text, tree))
      return std::unexpected(
          invalid(fmt::format("{} lies in the system directory {}", text, tree)));
  // lexically_normal keeps a trailing slash, so "/opt/app/" has to lose it before within() can
  // compare it with a setting that has none.
  std::string own = serviceDir.lexically_normal().string();
  while (own.size() > 1 && own.ends_with('/')) own.pop_back();
  // Tested both ways round. With the service in "/opt/app", both "/opt/app/zones" and "/opt" are
  // refused, while "/opt/apple" passes.
  if (within(text, own) || within(own, text))
    return std::unexpected(
        invalid(fmt::format("{} overlaps the service's own directory {}", text, own)));
  return {};
}

}  // namespace

Result<void> checkPathSetting(const fs::path& path, const fs::path& serviceDir, Presence presence) {
  const std::string& text = path.native();
  // Runs ahead of checkBindConfigPath, which would turn down a relative path first and copy the
  // NUL into its message.
  if (text.find('\0') != std::string::npos)
    return std::unexpected(
        invalid("path must not contain quotes, backslashes or control characters"));
  if (auto quoted = checkBindConfigPath(path); !quoted)
    return std::unexpected(asKind(ErrorKind::Invalid, quoted.error()));
  if (!isNormal(text))
    return std::unexpected(invalid(fmt::format(
        "path must be in normal form (no \".\", \"..\", \"//\" or trailing \"/\"): {}", text)));
  // Comes before lstat, so a forbidden place is refused whether or not it exists.
  if (auto place = checkPlace(text, serviceDir); !place) return place;

  struct stat st {};
  // lstat rather than stat, so that a link as the last element is seen as a link and refused below
  // instead of being followed.
  if (::lstat(path.c_str(), &st) != 0) {
    // Missing, or below a file: creating it is what tells.
    if ((errno == ENOENT || errno == ENOTDIR) && presence == Presence::MayBeCreated) return {};
    if (errno == ENOENT) return std::unexpected(invalid(fmt::format("{} does not exist", text)));
    return std::unexpected(asKind(
        ErrorKind::Invalid, wrap("cannot access " + text, sys::errnoError("lstat", path, errno))));
  }
  if (S_ISLNK(st.st_mode))
    return std::unexpected(
        invalid(fmt::format("{} is not a directory (it is a symbolic link)", text)));
  if (!S_ISDIR(st.st_mode))
    return std::unexpected(invalid(fmt::format("{} is not a directory", text)));
  // A linked parent may still lead somewhere the rule forbids.
  std::error_code ec;
  // canonical needs an existing path, hence its place after the checks above. The error_code form
  // returns a failure, such as a directory removed meanwhile, instead of throwing.
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return std::unexpected(invalid(fmt::format("cannot resolve {}: {}", text, ec.message())));
  // The path is normal and its last element is no link, so a difference means that a parent is
  // one. If "/data" links to "/var", then "/data/log" passes the first place check but resolves to
  // "/var/log" and is refused here.
  if (resolved != path) {
    if (auto place = checkPlace(resolved.string(), serviceDir); !place)
      return std::unexpected(wrap(text + " resolves to " + resolved.string(), place.error()));
  }
  return {};
}

}  // namespace quorvane::zones
