/*
 * Rewrites the text of named.conf.local when zone storage moves from one directory to another. It
 * works on text alone: the caller supplies what the file holds and gets the new text back.
 */
#include "api/zones/local_conf.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "bind/conf_includes.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {
namespace fs = std::filesystem;
namespace {

// Normalized, as the include paths are below, so "/data/./zones.conf" and "/data/zones.conf"
// compare equal.
std::string zoneList(const fs::path& mount) {
  return (mount / zones::kZonesConfFile).lexically_normal().string();
}

std::string storedAtLine(const fs::path& mount) {
  return "// Zone files stored at: " + mount.string() + "\n";
}

}  // namespace

std::string pointLocalConfAt(const std::optional<std::string>& text, const fs::path& from,
                             const fs::path& to) {
  if (!text)
    return fmt::format("// Quorvane DNS Manager - Local Zone Declarations\n{}\ninclude \"{}\";\n",
                       storedAtLine(to), zoneList(to));
  std::string out = *text;
  std::string oldList = zoneList(from);
  std::string newList = zoneList(to);
  auto includes = bind::findIncludes(out);
  bool pointed = false;
  // From the end, so earlier offsets stay right while paths change length.
  std::ranges::reverse(includes);
  for (const auto& include : includes) {
    std::string path = fs::path(include.path).lexically_normal().string();
    // An include that already names the new list counts too, so none is appended twice.
    if (path == newList) pointed = true;
    if (path != oldList) continue;
    out.replace(include.pathBegin, include.pathEnd - include.pathBegin, newList);
    pointed = true;
  }
  // Done after the include loop, because a change of length here would spoil the offsets
  // findIncludes gave.
  if (auto at = out.find(storedAtLine(from)); at != std::string::npos)
    out.replace(at, storedAtLine(from).size(), storedAtLine(to));
  if (!pointed) {
    // Keeps the new include off an unfinished last line, which could be a comment.
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    out += fmt::format("include \"{}\";\n", newList);
  }
  return out;
}

}  // namespace quorvane::api
