#include "zones/zones_conf.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <algorithm>

#include "sys/atomic_file.hpp"
#include "zones/mount_point.hpp"
#include "zones/update_policy.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

// The names in `dir` that the zone layout uses: no hidden entries, and one
// byte for a bucket. Unreadable directories hold nothing, as for a shell glob.
std::vector<std::string> entriesOf(const fs::path& dir, bool bucket) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with('.') || (bucket && name.size() != 1)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool isZoneDir(const fs::path& dir, const std::string& zone) {
  struct stat st {};
  return ::stat((dir / (zone + ".zone")).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool declarable(std::string_view text) {
  if (text.empty()) return false;
  return std::none_of(text.begin(), text.end(), [](unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20 || c == 0x7f || c == ';' || c == '{' || c == '}';
  });
}

void appendBlock(std::string& out, const Zone& zone, const fs::path& file, bool dnssec,
                 const std::string& updatePolicy) {
  out += fmt::format("zone \"{}\" {{\n", zone.Name);
  out += fmt::format("    type {};\n", zone.Type);
  out += fmt::format("    file \"{}\";\n", file.string());
  out += "    allow-transfer { none; };\n";
  if (dnssec) out += "    dnssec-policy \"default\";\n    inline-signing yes;\n";
  out += updatePolicy;
  out += "};\n\n";
}

}  // namespace

Result<std::vector<std::string>> ScanZones(const fs::path& mountPoint) {
  // A zone is a directory MOUNT/x/y/ZONE holding ZONE.zone. Looking for that
  // one file costs a stat per zone; reading every zone directory cost far
  // more at thousands of zones. Byte order, level by level.
  std::vector<std::string> names;
  for (const auto& first : entriesOf(mountPoint, true)) {
    for (const auto& second : entriesOf(mountPoint / first, true)) {
      fs::path bucket = mountPoint / first / second;
      for (auto& zone : entriesOf(bucket, false)) {
        if (isZoneDir(bucket / zone, zone)) names.push_back(std::move(zone));
      }
    }
  }
  return names;
}

std::string renderZonesConf(const fs::path& mountPoint, const std::vector<Zone>& zones,
                            const ZonesMeta& meta, const Timestamp& now,
                            const UpdateKeys* updateKeys) {
  Timestamp seconds = now;
  seconds.instant = std::chrono::floor<std::chrono::seconds>(now.instant);
  std::string out = "// Quorvane DNS Manager - Zone Declarations\n";
  out += "// Auto-generated - do not edit manually\n";
  out += "// Updated: " + formatRFC3339(seconds) + "\n\n";
  bool keyed = updateKeys && !updateKeys->keys.empty() && declarable(updateKeys->keyFile.string());
  if (keyed) out += fmt::format("include \"{}\";\n\n", updateKeys->keyFile.string());
  for (const auto& zone : zones) {
    auto file = ZoneFilePath(mountPoint, zone.Name);
    if (!file || !declarable(zone.Name) || !declarable(zone.Type)) continue;
    auto entry = meta.find(canonicalZoneName(zone.Name));
    std::string policy = keyed ? updatePolicyClause(updateKeys->keys, zone.Name) : std::string();
    appendBlock(out, zone, *file, entry != meta.end() && entry->second.DNSSEC, policy);
  }
  return out;
}

Result<void> UpdateZonesConf(const fs::path& mountPoint, const std::vector<Zone>& zones,
                             const Timestamp& now) {
  if (auto ok = checkBindConfigPath(mountPoint); !ok) {
    return failWrapped("writing zones.conf", ok.error());
  }
  ZonesMeta meta = LoadMeta(mountPoint).value_or(ZonesMeta{});
  // Dropping a zone's update policy would silently end its dynamic updates.
  auto updateKeys = LoadUpdateKeys(mountPoint);
  if (!updateKeys) return failWrapped("writing zones.conf", updateKeys.error());
  std::string text = renderZonesConf(mountPoint, zones, meta, now, &*updateKeys);
  auto staged = sys::StagedFile::write(ZonesConfPath(mountPoint), text, 0644);
  if (!staged) return failWrapped("writing zones.conf", staged.error());
  return staged->commit();
}

}  // namespace quorvane::zones
