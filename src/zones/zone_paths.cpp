#include "zones/zone_paths.hpp"

#include <sys/stat.h>

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// The two spreading directories: first and second character of the first
// label (the whole name when it has no dot or starts with one), "a" when short.
std::pair<std::string, std::string> charPair(std::string_view name) {
  std::string_view label = name;
  if (auto dot = name.find('.'); dot != std::string_view::npos && dot != 0) {
    label = name.substr(0, dot);
  }
  std::string c1 = label.size() >= 1 ? std::string(1, label[0]) : "a";
  std::string c2 = label.size() >= 2 ? std::string(1, label[1]) : "a";
  return {c1, c2};
}

}  // namespace

std::string canonicalZoneName(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  std::string out(name);
  for (char& c : out) c = lower(c);
  return out;
}

bool isStorableZoneName(std::string_view name) {
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  // Without separators the only way out of the directory is a name that is
  // itself "." or ".." once canonical ("..." loses its trailing dot).
  std::string canonical = canonicalZoneName(name);
  return !canonical.empty() && canonical != "." && canonical != "..";
}

std::optional<ZoneLocation> ZonePath(const fs::path& mountPoint, std::string_view zone) {
  if (!isStorableZoneName(zone)) return std::nullopt;
  std::string name = canonicalZoneName(zone);
  auto [c1, c2] = charPair(name);
  fs::path dir = mountPoint / c1 / c2 / name;
  fs::path file = dir / (name + std::string(kZoneFileSuffix));
  return ZoneLocation{std::move(dir), std::move(file)};
}

std::optional<fs::path> ZoneDirPath(const fs::path& mountPoint, std::string_view zone) {
  auto location = ZonePath(mountPoint, zone);
  if (!location) return std::nullopt;
  return location->dir;
}

std::optional<fs::path> ZoneFilePath(const fs::path& mountPoint, std::string_view zone) {
  auto location = ZonePath(mountPoint, zone);
  if (!location) return std::nullopt;
  return location->file;
}

fs::path ZonesConfPath(const fs::path& mountPoint) {
  return mountPoint / kZonesConfFile;
}

bool ZoneExists(const fs::path& mountPoint, std::string_view zone) {
  auto file = ZoneFilePath(mountPoint, zone);
  struct stat st {};
  return file && ::stat(file->c_str(), &st) == 0;
}

}  // namespace quorvane::zones
