/*
 * Removes debris from zone storage and lists zones missing from the configuration.
 * removeStorageLeftovers cleans the top directory, then walks two levels of one-character
 * directories down to the zone directories and cleans those. Removal is best effort: an entry that
 * cannot be removed is left out of the returned paths and raises no error. undeclaredZones changes
 * nothing; it compares the zones found on disk with the names in zones.conf.
 */
#include "zones/storage_repair.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "sys/make_dirs.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTempMark = ".tmp-";
constexpr std::size_t kTempSuffixChars = 6;

bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Symbolic links are left out, so the walk does not leave the tree through one. With `bucket` set,
// only one-character names count.
std::vector<fs::path> childDirs(const fs::path& dir, bool bucket) {
  std::vector<fs::path> dirs;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (bucket && name.size() != 1) continue;
    std::error_code typeError;
    if (it->symlink_status(typeError).type() == fs::file_type::directory)
      dirs.push_back(it->path());
  }
  return dirs;
}

// The declared names, from the service's own rendering: `zone "NAME" {`.
std::set<std::string, std::less<>> declaredNames(std::string_view text) {
  std::set<std::string, std::less<>> names;
  constexpr std::string_view kOpen = "zone \"";
  for (std::size_t at = text.find(kOpen); at != std::string_view::npos;
       at = text.find(kOpen, at + 1)) {
    // A match counts only at the start of a line; the same text further in, as in a comment, is
    // skipped.
    if (at != 0 && text[at - 1] != '\n') continue;
    std::size_t begin = at + kOpen.size();
    std::size_t end = text.find('"', begin);
    if (end == std::string_view::npos) break;
    names.insert(canonicalZoneName(text.substr(begin, end - begin)));
  }
  return names;
}

}  // namespace

bool isAtomicWriteLeftover(std::string_view name) {
  if (!name.starts_with('.')) return false;
  std::size_t mark = name.rfind(kTempMark);
  // At least one character must stand between the leading dot and the mark: ".a.tmp-x1Y2z3" has
  // mark 2 and passes, ".tmp-x1Y2z3" has mark 0 and does not.
  if (mark == std::string_view::npos || mark < 2) return false;
  std::string_view suffix = name.substr(mark + kTempMark.size());
  return suffix.size() == kTempSuffixChars && std::ranges::all_of(suffix, isAlnum);
}

std::vector<std::string> removeWriteLeftovers(const fs::path& dir) {
  std::vector<std::string> removed;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code typeError;
    if (!isAtomicWriteLeftover(it->path().filename().string())) continue;
    if (it->symlink_status(typeError).type() != fs::file_type::regular) continue;
    std::error_code gone;
    if (fs::remove(it->path(), gone)) removed.push_back(it->path().string());
  }
  return removed;
}

std::vector<std::string> removeStorageLeftovers(const fs::path& mountPoint) {
  std::vector<std::string> removed = removeWriteLeftovers(mountPoint);
  for (const auto& first : childDirs(mountPoint, true)) {
    for (const auto& second : childDirs(first, true)) {
      for (const auto& zoneDir : childDirs(second, false)) {
        // Files go first, so a directory that held nothing but temporary files is empty by the
        // check below.
        auto files = removeWriteLeftovers(zoneDir);
        removed.insert(removed.end(), files.begin(), files.end());
        std::error_code ec;
        // fs::remove deletes a directory only while it is empty, so a file created after the check
        // keeps it.
        if (fs::is_empty(zoneDir, ec) && !ec && fs::remove(zoneDir, ec))
          removed.push_back(zoneDir.string());
      }
    }
  }
  return removed;
}

Result<std::vector<std::string>> undeclaredZones(const fs::path& mountPoint) {
  auto names = ScanZones(mountPoint);
  if (!names) return std::unexpected(names.error());
  bool notFound = false;
  auto conf = sys::readFile(ZonesConfPath(mountPoint), &notFound);
  // A missing zones.conf counts as declaring nothing, so every zone found is returned; any other
  // read error ends the call.
  if (!conf && !notFound) return std::unexpected(conf.error());
  auto declared = declaredNames(conf ? *conf : std::string());
  std::vector<std::string> missing;
  for (auto& name : *names)
    if (!declared.contains(canonicalZoneName(name))) missing.push_back(std::move(name));
  return missing;
}

}  // namespace quorvane::zones
