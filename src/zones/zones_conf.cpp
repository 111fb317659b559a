#include "zones/zones_conf.hpp"

#include <glob.h>

#include <fmt/format.h>
#include <algorithm>

#include "sys/atomic_file.hpp"
#include "zones/mount_point.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

// The mount point is a path, not a pattern: escape what glob would expand.
std::string escapeGlob(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

class GlobMatches {
 public:
  GlobMatches() = default;
  GlobMatches(const GlobMatches&) = delete;
  GlobMatches& operator=(const GlobMatches&) = delete;
  ~GlobMatches() { globfree(&g_); }
  glob_t* get() { return &g_; }
  std::vector<fs::path> paths() const {
    return std::vector<fs::path>(g_.gl_pathv, g_.gl_pathv + g_.gl_pathc);
  }

 private:
  glob_t g_{};
};

bool declarable(std::string_view text) {
  if (text.empty()) return false;
  return std::none_of(text.begin(), text.end(), [](unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20 || c == 0x7f || c == ';' || c == '{' || c == '}';
  });
}

void appendBlock(std::string& out, const Zone& zone, const fs::path& file, bool dnssec) {
  out += fmt::format("zone \"{}\" {{\n", zone.Name);
  out += fmt::format("    type {};\n", zone.Type);
  out += fmt::format("    file \"{}\";\n", file.string());
  out += "    allow-transfer { none; };\n";
  if (dnssec) out += "    dnssec-policy \"default\";\n    inline-signing yes;\n";
  out += "};\n\n";
}

}  // namespace

Result<std::vector<std::string>> ScanZones(const fs::path& mountPoint) {
  std::string pattern = escapeGlob(mountPoint.string()) + "/?/?/*/*.zone";
  GlobMatches matches;
  int rc = ::glob(pattern.c_str(), GLOB_NOSORT, nullptr, matches.get());
  if (rc == GLOB_NOMATCH) return std::vector<std::string>{};
  if (rc != 0) {
    return failWrapped("scanning zones",
                       Error{rc == GLOB_NOSPACE ? "out of memory" : "read error"});
  }
  // glob sorts by the locale's collation; zones are listed in byte order,
  // compared level by level (fs::path compares element-wise).
  std::vector<fs::path> paths = matches.paths();
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> names;
  names.reserve(paths.size());
  for (const auto& p : paths) names.push_back(p.parent_path().filename().string());
  return names;
}

std::string renderZonesConf(const fs::path& mountPoint, const std::vector<Zone>& zones,
                            const ZonesMeta& meta, const Timestamp& now) {
  Timestamp seconds = now;
  seconds.instant = std::chrono::floor<std::chrono::seconds>(now.instant);
  std::string out = "// Quorvane DNS Manager - Zone Declarations\n";
  out += "// Auto-generated - do not edit manually\n";
  out += "// Updated: " + formatRFC3339(seconds) + "\n\n";
  for (const auto& zone : zones) {
    auto file = ZoneFilePath(mountPoint, zone.Name);
    if (!file || !declarable(zone.Name) || !declarable(zone.Type)) continue;
    auto entry = meta.find(canonicalZoneName(zone.Name));
    appendBlock(out, zone, *file, entry != meta.end() && entry->second.DNSSEC);
  }
  return out;
}

Result<void> UpdateZonesConf(const fs::path& mountPoint, const std::vector<Zone>& zones,
                             const Timestamp& now) {
  if (auto ok = checkBindConfigPath(mountPoint); !ok) {
    return failWrapped("writing zones.conf", ok.error());
  }
  ZonesMeta meta = LoadMeta(mountPoint).value_or(ZonesMeta{});
  std::string text = renderZonesConf(mountPoint, zones, meta, now);
  auto staged = sys::StagedFile::write(ZonesConfPath(mountPoint), text, 0644);
  if (!staged) return failWrapped("writing zones.conf", staged.error());
  return staged->commit();
}

}  // namespace quorvane::zones
