/*
 * Loads and rewrites the per-zone flags as one JSON document. Loading decodes the whole file and
 * stops at the first bad entry; saving encodes the whole map and replaces the file. SetDNSSEC and
 * RemoveZoneMeta load, change and save under a single hold of the lock, while LoadMeta and
 * IsDNSSECEnabled take no lock.
 */
#include "zones/metadata.hpp"

#include <sys/stat.h>

#include <fmt/core.h>

#include <boost/json/object.hpp>
#include <mutex>

#include "core/json.hpp"
#include "core/quote.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

// The metadata lock: serialises every writer of zones-meta.json.
std::mutex metadataMutex;

fs::path metaPath(const fs::path& mountPoint) {
  return mountPoint / kZonesMetaFile;
}

Result<ZoneMeta> decodeEntry(const std::string& zone, const boost::json::value& value) {
  const auto bad = [&] {
    return fail(fmt::format("decoding {}: entry {} must be an object with a boolean \"dnssec\"",
                            kZonesMetaFile, quoteText(zone)));
  };
  // A null entry, an entry without "dnssec" and a null "dnssec" all mean disabled. A value of
  // another kind, such as {"dnssec": "yes"}, fails the load of the whole file.
  if (value.is_null()) return ZoneMeta{};
  if (!value.is_object()) return bad();
  ZoneMeta meta;
  if (const auto* dnssec = value.get_object().if_contains("dnssec")) {
    if (dnssec->is_bool()) {
      meta.DNSSEC = dnssec->get_bool();
    } else if (!dnssec->is_null()) {
      return bad();
    }
  }
  return meta;
}

Result<ZonesMeta> decodeMeta(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return failWrapped(fmt::format("decoding {}", kZonesMetaFile), parsed.error());
  if (parsed->is_null()) return ZonesMeta{};
  if (!parsed->is_object()) {
    return fail(fmt::format("decoding {}: not a JSON object", kZonesMetaFile));
  }
  ZonesMeta meta;
  for (const auto& member : parsed->get_object()) {
    std::string zone(member.key());
    auto entry = decodeEntry(zone, member.value());
    if (!entry) return std::unexpected(entry.error());
    meta[zone] = *entry;
  }
  return meta;
}

std::string encodeMeta(const ZonesMeta& meta) {
  boost::json::object document;
  for (const auto& [zone, entry] : meta) {
    document[zone] = boost::json::object{{"dnssec", entry.DNSSEC}};
  }
  // std::map iterates in byte order and Boost.JSON keeps insertion order.
  return json::serializeIndented(document);
}

// The caller must hold metadataMutex. It is not locked here because changeMeta already has it, and
// a std::mutex must not be locked twice by one thread.
Result<void> saveMetaUnlocked(const fs::path& mountPoint, const ZonesMeta& meta) {
  return sys::writeFileAtomic(metaPath(mountPoint), encodeMeta(meta), 0644);
}

template <class Change>
Result<void> changeMeta(const fs::path& mountPoint, Change change) {
  // Held from load to save. If it covered the save alone, two callers could load the same map and
  // the later save would undo the earlier change.
  std::lock_guard lock(metadataMutex);
  auto meta = LoadMeta(mountPoint);
  // Leaves before the save, since writing after a failed load would wipe the flags of all other
  // zones.
  if (!meta) return std::unexpected(meta.error());
  change(*meta);
  return saveMetaUnlocked(mountPoint, *meta);
}

}  // namespace

Result<ZonesMeta> LoadMeta(const fs::path& mountPoint) {
  bool notFound = false;
  auto text = sys::readFile(metaPath(mountPoint), &notFound);
  if (!text) {
    // Only a missing file counts as empty. Any other read error is passed on, so changeMeta does
    // not replace a file it could not read.
    if (notFound) return ZonesMeta{};
    return std::unexpected(text.error());
  }
  return decodeMeta(*text);
}

Result<void> SaveMeta(const fs::path& mountPoint, const ZonesMeta& meta) {
  // Covers the write alone. A map loaded earlier by the caller replaces whatever was saved in
  // between; for a single zone use SetDNSSEC or RemoveZoneMeta.
  std::lock_guard lock(metadataMutex);
  return saveMetaUnlocked(mountPoint, meta);
}

Result<void> SetDNSSEC(const fs::path& mountPoint, std::string_view zone, bool enabled) {
  return changeMeta(mountPoint,
                    [&](ZonesMeta& meta) { meta[std::string(zone)] = ZoneMeta{enabled}; });
}

Result<void> RemoveZoneMeta(const fs::path& mountPoint, std::string_view zone) {
  // Erasing a zone without an entry is no error; the file is still written again.
  return changeMeta(mountPoint, [&](ZonesMeta& meta) { meta.erase(std::string(zone)); });
}

bool IsDNSSECEnabled(const fs::path& mountPoint, std::string_view zone) {
  auto meta = LoadMeta(mountPoint);
  if (!meta) return false;
  auto entry = meta->find(std::string(zone));
  return entry != meta->end() && entry->second.DNSSEC;
}

}  // namespace quorvane::zones
