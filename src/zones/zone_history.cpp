/*
 * Keeps past texts of each zone as numbered files beside a JSON index that lists them. keepVersion
 * is the writing path: it compares the new text with the newest version, counts the changed
 * records, writes the text, then the index, and last deletes what the bounds push out. Readers go
 * through the index, so a file it does not list is never served. Record keys of recent versions
 * stay in memory behind a mutex. The index itself has no lock here, so calls of keepVersion for
 * one zone must not overlap.
 */
#include "zones/zone_history.hpp"

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <list>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/json.hpp"
#include "core/json_members.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/storage_repair.hpp"
#include "zones/zone_diff.hpp"
#include "zones/zone_history_json.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

fs::path versionFile(const fs::path& dir, std::uint64_t version) {
  // Version 7 is v00000007.txt; numbers past eight digits simply make longer names.
  return dir / fmt::format("v{:08}.txt", version);
}

Result<fs::path> historyDir(const fs::path& mountPoint, std::string_view zone) {
  auto dir = historyDirPath(mountPoint, zone);
  if (!dir) return fail(ErrorKind::NotFound, fmt::format("invalid zone name \"{}\"", zone));
  return *dir;
}

// The record keys of the newest version of a few zones, so a change of a
// large zone parses only its new file to count what it changed.
class NewestKeys {
 public:
  std::optional<std::vector<std::uint64_t>> get(const fs::path& dir, std::uint64_t version) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->dir != dir) continue;
      // Another version's keys would give a wrong count, so a mismatch is a miss and the caller
      // parses the text.
      if (it->version != version) return std::nullopt;
      // Moves the entry to the front without copying it, which keeps the list in order of last
      // use; the keys are then returned as a copy.
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().keys;
    }
    return std::nullopt;
  }
  void put(const fs::path& dir, std::uint64_t version, std::vector<std::uint64_t> keys) {
    std::lock_guard lock(mutex_);
    // Dropping the old entry first keeps at most one per directory, which get relies on when it
    // stops at the first match.
    forgetLocked(dir);
    entries_.push_front({dir, version, std::move(keys)});
    // The back holds the entry unused for longest.
    if (entries_.size() > kKept) entries_.pop_back();
  }
  void forget(const fs::path& dir) {
    std::lock_guard lock(mutex_);
    forgetLocked(dir);
  }

 private:
  static constexpr std::size_t kKept = 16;
  struct Entry {
    fs::path dir;
    std::uint64_t version;
    std::vector<std::uint64_t> keys;
  };
  // The caller must hold mutex_. It is not recursive, so put calls this and not forget.
  void forgetLocked(const fs::path& dir) {
    entries_.remove_if([&](const Entry& e) { return e.dir == dir; });
  }
  std::mutex mutex_;
  std::list<Entry> entries_;
};

NewestKeys newestKeys;

Result<std::uint64_t> unsignedMember(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || value->is_null()) return 0;
  if (auto n = value->if_uint64()) return *n;
  // Boost.JSON parses a number that fits int64 as signed, so ordinary counts arrive here and only
  // larger ones as uint64. Negative numbers and fractions fall through to the error.
  if (auto n = value->if_int64(); n && *n >= 0) return std::uint64_t(*n);
  return fail(fmt::format("\"{}\" is not a non-negative integer", key));
}

Result<ZoneVersion> versionFromJson(const boost::json::value& value) {
  if (!value.is_object()) return fail("a version is not a JSON object");
  const auto& o = value.get_object();
  ZoneVersion v;
  auto number = unsignedMember(o, "version");
  auto added = unsignedMember(o, "added");
  auto removed = unsignedMember(o, "removed");
  auto bytes = unsignedMember(o, "bytes");
  auto serial = json::textMember(o, "serial");
  auto user = json::textMember(o, "user");
  auto action = json::textMember(o, "action");
  auto at = json::timeMember(o, "at");
  // All members are decoded first, then the first failure in this order is returned; the
  // dereferences below depend on none being left.
  for (const Error* e : {number ? nullptr : &number.error(), added ? nullptr : &added.error(),
                         removed ? nullptr : &removed.error(), bytes ? nullptr : &bytes.error(),
                         serial ? nullptr : &serial.error(), user ? nullptr : &user.error(),
                         action ? nullptr : &action.error(), at ? nullptr : &at.error()})
    if (e) return std::unexpected(*e);
  // An absent number reads as 0, which no kept version uses, so both cases are refused.
  if (*number == 0) return fail("a version without its number");
  v.version = *number;
  v.added = *added;
  v.removed = *removed;
  v.bytes = *bytes;
  v.serial = std::move(*serial);
  v.user = std::move(*user);
  v.action = std::move(*action);
  v.at = at->value_or(Timestamp{});
  return v;
}

Result<void> saveHistory(const fs::path& dir, const ZoneHistory& history) {
  return sys::writeFileAtomic(dir / kHistoryIndexFile, encodeHistory(history), 0644);
}

std::vector<std::uint64_t> keysOfNewest(const fs::path& dir, std::string_view zone,
                                        const ZoneVersion& newest, std::string_view text) {
  // The stored text is parsed only when its keys are not in memory, for example after a restart.
  if (auto kept = newestKeys.get(dir, newest.version)) return std::move(*kept);
  return comparisonHashes(text, zone);
}

}  // namespace

// The pointer leads into `versions` and is invalid once that list changes.
const ZoneVersion* ZoneHistory::find(std::uint64_t version) const {
  for (const auto& v : versions)
    if (v.version == version) return &v;
  return nullptr;
}

std::optional<fs::path> historyDirPath(const fs::path& mountPoint, std::string_view zone) {
  auto dir = ZoneDirPath(mountPoint, zone);
  if (!dir) return std::nullopt;
  return *dir / kHistoryDirName;
}

std::string encodeHistory(const ZoneHistory& history) {
  boost::json::array versions;
  for (const auto& v : history.versions) versions.push_back(toJson(v));
  boost::json::object out{{"next", history.next}, {"versions", std::move(versions)}};
  return json::serializeIndented(out) + "\n";
}

Result<ZoneHistory> decodeHistory(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return fail("the history index is not a JSON object");
  const auto& o = parsed->get_object();
  ZoneHistory history;
  auto next = unsignedMember(o, "next");
  if (!next) return std::unexpected(next.error());
  if (const auto* list = o.if_contains("versions"); list && !list->is_null()) {
    if (!list->is_array()) return fail("\"versions\" is not a JSON array");
    for (const auto& element : list->get_array()) {
      auto v = versionFromJson(element);
      if (!v) return std::unexpected(v.error());
      history.versions.push_back(std::move(*v));
    }
  }
  std::uint64_t last = history.versions.empty() ? 0 : history.versions.back().version;
  // Numbers must not be reused, or a new text would overwrite a listed file. If the index says
  // next is 3 but its last version is 7, next becomes 8; with no versions it is at least 1. This
  // takes the list to be in ascending order.
  history.next = std::max<std::uint64_t>(*next, last + 1);
  return history;
}

Result<ZoneHistory> loadHistory(const fs::path& mountPoint, std::string_view zone) {
  auto dir = historyDir(mountPoint, zone);
  if (!dir) return std::unexpected(dir.error());
  bool notFound = false;
  auto text = sys::readFile(*dir / kHistoryIndexFile, &notFound);
  if (!text) {
    if (notFound) return ZoneHistory{};
    return std::unexpected(text.error());
  }
  auto history = decodeHistory(*text);
  if (!history) return failWrapped(fmt::format("decoding {}", kHistoryIndexFile), history.error());
  return history;
}

Result<std::string> readVersionText(const fs::path& mountPoint, std::string_view zone,
                                    std::uint64_t version) {
  auto history = loadHistory(mountPoint, zone);
  if (!history) return std::unexpected(history.error());
  Error missing{fmt::format("{}", version), ErrorKind::NotFound};
  // The index decides, so a leftover file that is not listed counts as missing.
  if (history->find(version) == nullptr) return std::unexpected(missing);
  bool notFound = false;
  // The directory can be dereferenced unchecked because loadHistory has already resolved the same
  // zone.
  auto text = sys::readFile(versionFile(*historyDir(mountPoint, zone), version), &notFound);
  if (!text && notFound) return std::unexpected(missing);  // pruned meanwhile
  return text;
}

std::vector<ZoneVersion> pruneHistory(ZoneHistory& history, const HistoryBounds& bounds) {
  std::uint64_t bytes = 0;
  for (const auto& v : history.versions) bytes += v.bytes;
  std::size_t drop = 0;
  // Drops from the oldest end while either bound is exceeded. Sizes 40, 30 and 20 with a limit of
  // 60 bytes start at 90; dropping the first leaves 50 and the loop stops. Only the list in memory
  // changes; the caller saves it and deletes the files.
  while (drop < history.versions.size() &&
         (history.versions.size() - drop > bounds.maxVersions || bytes > bounds.maxBytes)) {
    bytes -= history.versions[drop].bytes;
    ++drop;
  }
  std::vector<ZoneVersion> dropped(history.versions.begin(), history.versions.begin() + drop);
  history.versions.erase(history.versions.begin(), history.versions.begin() + drop);
  return dropped;
}

Result<std::optional<ZoneVersion>> keepVersion(const fs::path& mountPoint, std::string_view zone,
                                               std::string_view text, const VersionStamp& stamp,
                                               const HistoryBounds& bounds) {
  // A version the bounds would drop at once is not written at all.
  if (bounds.off() || text.size() > bounds.maxBytes) return std::nullopt;
  auto dir = historyDir(mountPoint, zone);
  if (!dir) return std::unexpected(dir.error());
  auto history = loadHistory(mountPoint, zone);
  if (!history) return std::unexpected(history.error());
  std::string canonical = canonicalZoneName(zone);
  std::vector<std::uint64_t> before;
  if (!history->versions.empty()) {
    auto newest = readVersionText(mountPoint, zone, history->versions.back().version);
    // A newest version whose file is gone does not block a new one: `before` stays empty and every
    // record counts as added.
    if (!newest && newest.error().kind != ErrorKind::NotFound)
      return std::unexpected(newest.error());
    // Text identical to the newest version adds nothing, so no number is used up.
    if (newest && *newest == text) return std::nullopt;
    if (newest) before = keysOfNewest(*dir, canonical, history->versions.back(), *newest);
  }
  std::vector<std::uint64_t> after = comparisonHashes(text, canonical);
  DiffCount count = countDiff(before, after);
  ZoneVersion kept{.version = history->next,
                   .serial = parseCurrentSerialText(text),
                   .at = stamp.at,
                   .user = stamp.user,
                   .action = stamp.action,
                   .added = count.added,
                   .removed = count.removed,
                   .bytes = text.size()};
  if (auto made = sys::makeDirs(*dir, 0755); !made)
    return failWrapped("creating the history directory", made.error());
  removeWriteLeftovers(*dir);  // of a write a crash cut short
  fs::path file = versionFile(*dir, kept.version);
  // The text goes to disk before the index names it, so a crash in between leaves an unlisted file
  // and not an entry without its text.
  if (auto written = sys::writeFileAtomic(file, text, 0644); !written)
    return std::unexpected(written.error());
  history->versions.push_back(kept);
  history->next = kept.version + 1;
  auto dropped = pruneHistory(*history, bounds);
  if (auto saved = saveHistory(*dir, *history); !saved) {
    std::error_code ec;
    // Without its index entry the new file would be an orphan. The removal error is ignored
    // because the failed save is the one to report.
    fs::remove(file, ec);
    return std::unexpected(saved.error());
  }
  // Old files go only after the saved index has stopped listing them; the other order could leave
  // entries that point at nothing.
  for (const auto& gone : dropped) {
    std::error_code ec;
    fs::remove(versionFile(*dir, gone.version), ec);  // a leftover is only unlisted
  }
  // Done last, so the keys in memory describe a version that is really in the index.
  newestKeys.put(*dir, kept.version, std::move(after));
  return kept;
}

Result<void> removeHistory(const fs::path& mountPoint, std::string_view zone) {
  auto dir = historyDir(mountPoint, zone);
  // A zone name without a valid directory can have no history, so there is nothing to remove and
  // this succeeds.
  if (!dir) return {};
  // Forgotten before the files go, so no keys outlive them; if the removal then fails, the next
  // count only has to parse again.
  newestKeys.forget(*dir);
  std::error_code ec;
  fs::remove_all(*dir, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return fail(fmt::format("removing {}: {}", dir->string(), ec.message()));
  return {};
}

}  // namespace quorvane::zones
