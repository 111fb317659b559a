#include "bind/tsig_keys.hpp"

#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

#include "sys/atomic_file.hpp"
#include "sys/errno_text.hpp"
#include "sys/make_dirs.hpp"
#include "sys/process.hpp"

namespace quorvane::bind {
namespace {

bool base64Text(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  });
}

// The text between `secret "` and the next quote.
std::string_view secretIn(std::string_view text) {
  constexpr std::string_view kSecret = "secret \"";
  auto at = text.find(kSecret);
  if (at == std::string_view::npos) return {};
  text.remove_prefix(at + kSecret.size());
  return text.substr(0, text.find('"'));
}

}  // namespace

Result<std::string> generateTSIGSecret(std::string_view keyName) {
  auto ran =
      sys::run({.argv = {"tsig-keygen", "-a", std::string(kTSIGAlgorithm), std::string(keyName)},
                .capture = sys::Capture::Stdout,
                .timeLimit = sys::limits::kQuery});
  if (!ran || !ran->ok())
    return fail(ErrorKind::Unavailable, "tsig-keygen failed: " + sys::failureText(ran));
  std::string_view secret = secretIn(ran->output);
  if (!base64Text(secret)) return fail("tsig-keygen printed no secret");
  return std::string(secret);
}

Result<std::map<std::string, std::string>> readKeyFile(const std::filesystem::path& file) {
  bool missing = false;
  auto text = sys::readFile(file, &missing);
  std::map<std::string, std::string> secrets;
  if (!text && missing) return secrets;
  if (!text) return std::unexpected(text.error());
  // One key statement per line, as renderKeyFile writes them.
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    if (!line.starts_with("key \"")) continue;
    std::string_view name = line.substr(5);
    name = name.substr(0, name.find('"'));
    std::string_view secret = secretIn(line);
    if (name.empty() || !base64Text(secret))
      return fail(fmt::format("{}: unreadable key statement", file.string()));
    secrets.emplace(name, secret);
  }
  return secrets;
}

std::string renderKeyFile(const std::map<std::string, std::string>& secrets) {
  std::string out = "// Quorvane DNS Manager - TSIG keys for dynamic updates\n";
  out += "// Auto-generated - do not edit manually\n";
  for (const auto& [name, secret] : secrets)
    out += fmt::format("key \"{}\" {{ algorithm {}; secret \"{}\"; }};\n", name, kTSIGAlgorithm,
                       secret);
  return out;
}

Result<void> writeKeyFile(const std::filesystem::path& file, std::string_view text,
                          const std::string& bindUser) {
  if (auto written = sys::writeFileAtomic(file, text, 0600); !written) return written;
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // Without BIND's user on this host, root's file is the one named reads.
  if (::getpwnam_r(bindUser.c_str(), &pw, buffer, sizeof buffer, &found) != 0 || !found) return {};
  if (::chown(file.c_str(), pw.pw_uid, pw.pw_gid) != 0)
    return std::unexpected(sys::errnoError("handing the key file to " + bindUser, file, errno));
  return {};
}

}  // namespace quorvane::bind
