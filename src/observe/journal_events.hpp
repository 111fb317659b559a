#pragma once
// The newest entries of a unit's systemd journal, read through journalctl.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/time_format.hpp"

namespace quorvane::analytics {

inline constexpr int kDefaultJournalCount = 50;
inline constexpr int kMaxJournalCount = 500;

struct Event {
  std::optional<Timestamp> time;  // nothing: the journal gave no usable time
  int priority = 0;
  std::string tone;  // "danger", "warn" or "info"
  std::string message;
};

// "named" and "" give "named.service"; a name ending in ".service" is kept.
std::string journalUnit(std::string_view name);
// 1 to 500 as asked, anything else 50.
int journalCount(int requested);
// One JSON object per line, as journalctl --output=json prints them; lines
// that are not such objects are skipped.
std::vector<Event> parseJournal(std::string_view output);

// What named logs whenever it primes the root and checks the root's trust
// anchor (every start, and again and again on a host that cannot reach the
// root servers): routine, unless logged as an error.
bool isRoutineNoise(const Event& event);

// Newest first. Without journalctl on the path: an empty list. Without
// `withRoutine` the routine noise is left out and up to `count` other
// entries come from the newest part of the journal.
Result<std::vector<Event>> JournalEvents(std::string_view unit, int count, bool withRoutine = true);

}  // namespace quorvane::analytics
