/*
 * Keeps a dynamic zone's file in step with BIND's journal by running rndc commands. ZoneFreeze
 * holds the zone frozen for its lifetime, syncJournal brings the file up to date before a read,
 * and flushJournal also removes the journal. All of them go through rndcZone; syncJournal shares a
 * table of journal stamps guarded by a mutex.
 */
#include "bind/dynamic_zone.hpp"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>

#include "sys/process.hpp"

namespace quorvane::bind {
namespace {

Result<void> rndcZone(std::string_view command, std::string_view zone, bool clean = false) {
  std::vector<std::string> argv{"rndc", std::string(command)};
  if (clean) argv.emplace_back("-clean");
  argv.emplace_back(zone);
  auto ran = sys::run({.argv = std::move(argv),
                       .capture = sys::Capture::Combined,
                       .timeLimit = sys::limits::kControl});
  if (ran && ran->ok()) return {};
  return fail(ErrorKind::Unavailable,
              "rndc " + std::string(command) + ": " + sys::failureText(ran));
}

struct JournalStamp {
  long long size = -1;
  long long mtimeNanos = -1;
  friend bool operator==(const JournalStamp&, const JournalStamp&) = default;
};

// Nothing is returned when stat fails, which syncJournal takes as having no journal to write out.
std::optional<JournalStamp> stampOf(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return JournalStamp{
      static_cast<long long>(st.st_size),
      static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::mutex syncedMutex;
std::map<std::string, JournalStamp, std::less<>> synced;  // by journal path

}  // namespace

std::filesystem::path journalOf(const std::filesystem::path& zoneFile) {
  return zoneFile.string() + ".jnl";
}

Result<ZoneFreeze> ZoneFreeze::freeze(std::string zone, const std::filesystem::path& zoneFile,
                                      bool dynamic) {
  if (!dynamic) return ZoneFreeze(std::nullopt);
  // The name is moved into the result only after this call, because rndcZone works on a view of
  // it.
  if (auto frozen = rndcZone("freeze", zone); !frozen) {
    if (std::filesystem::exists(journalOf(zoneFile))) return std::unexpected(frozen.error());
    return ZoneFreeze(std::nullopt);
  }
  return ZoneFreeze(std::move(zone));
}

// A plain move would leave the source's optional engaged, and its destructor would then run a thaw
// as well; exchange empties it.
ZoneFreeze::ZoneFreeze(ZoneFreeze&& other) noexcept : frozen_(std::exchange(other.frozen_, {})) {}

ZoneFreeze::~ZoneFreeze() {
  // A thaw that fails leaves updates refused until the next thaw or restart;
  // the change itself is committed, so there is nobody left to tell.
  if (frozen_) (void)rndcZone("thaw", *frozen_);
}

Result<void> flushJournal(std::string_view zone) {
  return rndcZone("sync", zone, true);
}

void syncJournal(std::string_view zone, const std::filesystem::path& zoneFile) {
  auto journal = journalOf(zoneFile).string();
  auto now = stampOf(journal);
  if (!now) return;
  // The lock is held while rndc runs, so a second reader of the same journal waits and then finds
  // the new stamp. The stamp was taken before the sync, so an update that arrives meanwhile
  // changes the file and causes another sync next time.
  std::lock_guard lock(syncedMutex);
  auto it = synced.find(journal);
  if (it != synced.end() && it->second == *now) return;
  // A failed sync leaves the file a little behind BIND; the read still answers.
  if (rndcZone("sync", zone)) synced[journal] = *now;
}

}  // namespace quorvane::bind
