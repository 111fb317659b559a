/*
 * Fetches the newest journal entries of a unit by running journalctl with JSON output and turning
 * its lines into events. JournalEvents bounds the count, runs the command and passes the output to
 * parseJournal, which keeps the order that --reverse gives. Unless routine entries are wanted, it
 * reads further back, drops what isRoutineNoise recognizes and trims the rest to the count.
 */
#include "observe/journal_events.hpp"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <charconv>

#include "observe/log_lines.hpp"
#include "sys/process.hpp"
#include "sys/text.hpp"

namespace quorvane::analytics {
namespace {

constexpr int kNoiseLookBack = 20;
constexpr int kMaxNoiseRead = 2000;

template <class T>
std::optional<T> integer(std::string_view text) {
  T value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "" and "4x" both give nothing.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Lower numbers are more severe: up to 3 is danger, 4 is warn, above that info. A priority that is
// missing or unreadable is shown as danger rather than played down.
std::string tone(std::optional<int> priority) {
  if (!priority || *priority <= 3) return "danger";
  return *priority == 4 ? "warn" : "info";
}

// A member that is absent reads as empty; one that is not a string spoils the line.
std::optional<std::string_view> stringMember(const boost::json::object& object,
                                             std::string_view key) {
  auto* value = object.if_contains(key);
  if (value == nullptr) return std::string_view();
  if (!value->is_string()) return std::nullopt;
  return std::string_view(value->get_string());
}

std::optional<Event> parseEntry(std::string_view line) {
  boost::system::error_code ec;
  auto value = boost::json::parse(line, ec);
  if (ec || !value.is_object()) return std::nullopt;
  const auto& object = value.get_object();
  auto stamp = stringMember(object, "__REALTIME_TIMESTAMP");
  auto message = stringMember(object, "MESSAGE");
  auto priority = stringMember(object, "PRIORITY");
  // journalctl prints a field with unprintable bytes as an array of numbers; such a MESSAGE is not
  // a string, so the line is dropped.
  if (!stamp || !message || !priority) return std::nullopt;

  Event event;
  // The stamp is microseconds since the epoch. When it is absent or not a number the event is kept
  // without a time. The local offset is asked for at the instant of the entry, not for the
  // present.
  if (auto micros = integer<int64_t>(*stamp)) {
    SysNanos instant{std::chrono::microseconds(*micros)};
    event.time = Timestamp{instant, localOffsetAt(instant)};
  }
  auto level = integer<int>(*priority);
  // An unreadable priority is stored as 0, so isRoutineNoise treats the entry as an error and
  // keeps it.
  event.priority = level.value_or(0);
  event.tone = tone(level);
  event.message = std::string(*message);
  return event;
}

}  // namespace

std::string journalUnit(std::string_view name) {
  std::string unit(name.empty() ? "named" : name);
  if (!unit.ends_with(".service")) unit += ".service";
  return unit;
}

int journalCount(int requested) {
  return requested >= 1 && requested <= kMaxJournalCount ? requested : kDefaultJournalCount;
}

std::vector<Event> parseJournal(std::string_view output) {
  std::vector<Event> events;
  while (!output.empty()) {
    size_t nl = output.find('\n');
    // Without a newline nl is npos, and substr then takes all that remains as the last line.
    std::string_view line = sys::trimSpace(output.substr(0, nl));
    output = nl == std::string_view::npos ? std::string_view() : output.substr(nl + 1);
    if (line.empty() || line.size() > kMaxLogLine) continue;
    if (auto event = parseEntry(line)) events.push_back(std::move(*event));
  }
  return events;
}

bool isRoutineNoise(const Event& event) {
  // Errors are kept whatever their text says.
  if (event.priority <= 3) return false;
  constexpr std::string_view kRoutine[] = {
      "resolving './",  // a priming or trust-anchor query to a root server
      "resolver priming query complete",
      "managed-keys-zone: Unable to fetch DNSKEY set '.'",
  };
  return std::any_of(std::begin(kRoutine), std::end(kRoutine), [&](std::string_view text) {
    return event.message.find(text) != std::string::npos;
  });
}

Result<std::vector<Event>> JournalEvents(std::string_view unit, int count, bool withRoutine) {
  if (!sys::lookPath("journalctl")) return std::vector<Event>{};
  // Bounded to 1 to 500 before the multiplication below, which therefore cannot overflow. Without
  // routine entries a count of 10 reads 200 lines, and from 100 upwards the cap of 2000 applies.
  count = journalCount(count);
  // Noise comes in bursts of dozens of lines: look further back for the rest.
  int read = withRoutine ? count : std::min(count * kNoiseLookBack, kMaxNoiseRead);
  auto result =
      sys::run({.argv = {"journalctl", "-u", journalUnit(unit), "-n", std::to_string(read),
                         "--output=json", "--no-pager", "--reverse"},
                .capture = sys::Capture::Stdout,
                .timeLimit = sys::limits::kQuery});
  if (!result) return failWrapped("journalctl", result.error());
  if (!result->ok()) {
    // A failed run that printed nothing counts as an empty journal; only one with output is
    // reported as an error.
    if (result->output.empty()) return std::vector<Event>{};
    return fail("journalctl: " + result->exitErrorText());
  }
  auto events = parseJournal(result->output);
  if (withRoutine) return events;
  std::erase_if(events, isRoutineNoise);
  // The list is newest first, so cutting the end drops the oldest entries.
  if (events.size() > static_cast<size_t>(count)) events.resize(static_cast<size_t>(count));
  return events;
}

}  // namespace quorvane::analytics
