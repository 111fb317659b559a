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

// No allow-transfer of its own unless replication asks: a zone's clause
// would override the server-wide list.
void appendBlock(std::string& out, const Zone& zone, const fs::path& file, bool dnssec,
                 const std::vector<std::string>& clauses, const std::string& updatePolicy = {}) {
  out += fmt::format("zone \"{}\" {{\n", zone.Name);
  out += fmt::format("    type {};\n", zone.Type);
  out += fmt::format("    file \"{}\";\n", file.string());
  for (const auto& clause : clauses) out += "    " + clause + "\n";
  if (dnssec) out += "    dnssec-policy \"default\";\n    inline-signing yes;\n";
  out += updatePolicy;
  out += "};\n\n";
}

}  // namespace

std::int64_t dirStamp(const fs::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return -1;
  return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

Result<std::vector<std::string>> ScanZones(const fs::path& mountPoint,
                                           std::vector<DirStamp>* listed) {
  // A zone is a directory MOUNT/x/y/ZONE holding ZONE.zone. Looking for that
  // one file costs a stat per zone; reading every zone directory cost far
  // more at thousands of zones. Byte order, level by level. Each directory
  // is stamped before it is read, so a change while it is read shows later.
  auto entries = [listed](const fs::path& dir, bool bucket) {
    if (listed) listed->push_back({dir, dirStamp(dir)});
    return entriesOf(dir, bucket);
  };
  std::vector<std::string> names;
  for (const auto& first : entries(mountPoint, true)) {
    for (const auto& second : entries(mountPoint / first, true)) {
      fs::path bucket = mountPoint / first / second;
      for (auto& zone : entries(bucket, false)) {
        if (isZoneDir(bucket / zone, zone)) names.push_back(std::move(zone));
      }
    }
  }
  return names;
}

std::string renderZonesConf(const fs::path& mountPoint, const std::vector<Zone>& zones,
                            const ZonesMeta& meta, const Timestamp& now,
                            const ReplicationClauses& replication, const UpdateKeys* updateKeys) {
  Timestamp seconds = now;
  seconds.instant = std::chrono::floor<std::chrono::seconds>(now.instant);
  std::string out = "// Quorvane DNS Manager - Zone Declarations\n";
  out += "// Auto-generated - do not edit manually\n";
  out += "// Updated: " + formatRFC3339(seconds) + "\n\n";
  for (const auto& statement : replication.statements) out += statement + "\n";
  if (!replication.statements.empty()) out += "\n";
  bool keyed = updateKeys && !updateKeys->keys.empty() && declarable(updateKeys->keyFile.string());
  if (keyed) out += fmt::format("include \"{}\";\n\n", updateKeys->keyFile.string());
  for (const auto& zone : zones) {
    auto file = ZoneFilePath(mountPoint, zone.Name);
    if (!file || !declarable(zone.Name) || !declarable(zone.Type)) continue;
    auto entry = meta.find(canonicalZoneName(zone.Name));
    std::string policy = keyed ? updatePolicyClause(updateKeys->keys, zone.Name) : std::string();
    appendBlock(out, zone, *file, entry != meta.end() && entry->second.DNSSEC,
                replication.zoneClauses, policy);
  }
  for (const auto& extra : replication.zones) {
    if (!declarable(extra.name) || !declarable(extra.file.string())) continue;
    appendBlock(out, Zone{.Name = extra.name, .Type = "primary"}, extra.file, false, extra.clauses);
  }
  return out;
}

Result<void> UpdateZonesConf(const fs::path& mountPoint, const std::vector<Zone>& zones,
                             const Timestamp& now, const ReplicationClauses& replication) {
  if (auto ok = checkBindConfigPath(mountPoint); !ok) {
    return failWrapped("writing zones.conf", ok.error());
  }
  ZonesMeta meta = LoadMeta(mountPoint).value_or(ZonesMeta{});
  // Dropping a zone's update policy would silently end its dynamic updates.
  auto updateKeys = LoadUpdateKeys(mountPoint);
  if (!updateKeys) return failWrapped("writing zones.conf", updateKeys.error());
  std::string text = renderZonesConf(mountPoint, zones, meta, now, replication, &*updateKeys);
  auto staged = sys::StagedFile::write(ZonesConfPath(mountPoint), text, 0644);
  if (!staged) return failWrapped("writing zones.conf", staged.error());
  return staged->commit();
}

}  // namespace quorvane::zones
