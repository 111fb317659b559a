#pragma once
// The service's own changes of a zone that takes RFC 2136 updates: BIND
// holds the newest data in its journal, so the file is only ours to read and
// rewrite while BIND keeps the zone frozen.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::bind {

// While it lives, BIND has written its journal into the zone file and
// refuses updates (REFUSED); destruction thaws the zone, and BIND loads the
// file again. A zone BIND could not freeze is not thawed.
class ZoneFreeze {
 public:
  // Nothing to freeze for a zone that takes no updates. A dynamic zone BIND
  // cannot freeze is Unavailable when it has a journal (rewriting the file
  // would lose the updates kept there); without one the file is complete.
  static Result<ZoneFreeze> freeze(std::string zone, const std::filesystem::path& zoneFile,
                                   bool dynamic);
  ZoneFreeze(ZoneFreeze&& other) noexcept;
  ZoneFreeze& operator=(ZoneFreeze&&) = delete;
  ~ZoneFreeze();

 private:
  explicit ZoneFreeze(std::optional<std::string> frozen) : frozen_(std::move(frozen)) {}
  std::optional<std::string> frozen_;
};

// Before a read: has BIND write updates from the journal into the file,
// only when the journal changed since the last time (one stat otherwise).
void syncJournal(std::string_view zone, const std::filesystem::path& zoneFile);

// Before a zone stops taking updates: BIND writes its journal into the file
// and removes it, so the static zone loads with every update in it.
Result<void> flushJournal(std::string_view zone);

// The zone file's journal: the file name with ".jnl".
std::filesystem::path journalOf(const std::filesystem::path& zoneFile);

}  // namespace quorvane::bind
