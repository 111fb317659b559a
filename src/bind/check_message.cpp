/*
 * Turns checker output into short messages about records. explainCheckOutput splits both the
 * output and the zone text into lines, then sorts each output line into one of three cases: a
 * place in the checked file, a message about the zone, or anything else. A place is looked up in
 * the zone text by recordAt to get a record label. The messages are gathered without duplicates
 * and joined at the end, while the raw lines are kept beside them.
 */
#include "bind/check_message.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace quorvane::bind {
namespace {

// The views point into text, which must outlive them. Empty lines are kept so that indexes match
// line numbers, but a final newline adds no extra line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Takes the next field off the front of rest, so repeated calls walk along a line. With only
// blanks left, both rest and the result become empty, which callers use as the end mark.
std::string_view word(std::string_view& rest) {
  auto start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) return rest = {};
  rest.remove_prefix(start);
  auto end = rest.find_first_of(" \t");
  auto field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  return field;
}

bool isNumber(std::string_view field) {
  return !field.empty() && std::all_of(field.begin(), field.end(), [](char c) {
    return (c >= '0' && c <= '9') ||
           std::string_view("wdhmsWDHMS").find(c) != std::string_view::npos;
  });
}

// "www CNAME" for a record line as the writer renders it: owner, TTL and
// class optional, then the type. Continuation lines belong to the record
// above them.
std::optional<std::string> recordAt(const std::vector<std::string_view>& file, std::size_t line) {
  // Line numbers count from 1, so 0 or a number past the end names no line and gives no label.
  if (line == 0 || line > file.size()) return std::nullopt;
  std::size_t at = line - 1;
  while (at > 0 && (file[at].empty() || file[at].front() == ' ' || file[at].front() == '\t')) --at;
  std::string_view rest = file[at];
  // Directives such as $TTL and comment lines hold no record to name.
  if (rest.starts_with('$') || rest.starts_with(';')) return std::nullopt;
  std::string_view owner = word(rest);
  std::string_view field = word(rest);
  while (isNumber(field) || field == "IN" || field == "in") field = word(rest);
  if (owner.empty() || field.empty()) return std::nullopt;
  return fmt::format("{} {}", owner, field);
}

// "<file>:<line>: <message>" somewhere in the line: the line number and
// what follows it.
std::optional<std::pair<std::size_t, std::string_view>> atFileLine(std::string_view line,
                                                                   std::string_view file) {
  auto at = line.find(file);
  if (file.empty() || at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + file.size());
  if (!rest.starts_with(':')) return std::nullopt;
  rest.remove_prefix(1);
  std::size_t number = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (ec != std::errc() || !std::string_view(end).starts_with(": ")) return std::nullopt;
  return std::pair{number, rest.substr(end - rest.data() + 2)};
}

// BIND starts a record's message with its absolute owner name, which the
// record label says already.
std::string_view withoutOwner(std::string_view message, std::string_view zone) {
  auto colon = message.find(": ");
  if (colon == std::string_view::npos) return message;
  std::string_view name = message.substr(0, colon);
  if (name.find(' ') != std::string_view::npos || !name.ends_with(zone)) return message;
  return message.substr(colon + 2);
}

std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
  // An empty search text would match at every position and the loop would not end. The search goes
  // on behind each insertion, so replaced text is not searched again.
  if (what.empty()) return text;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

}  // namespace

CheckMessage explainCheckOutput(std::string_view output, std::string_view checked,
                                std::string_view fileText, std::string_view zone) {
  CheckMessage out;
  auto file = splitLines(fileText);
  std::string zonePrefix = fmt::format("zone {}/IN: ", zone);
  std::vector<std::string> told;
  // Keeps the first occurrence of each message and drops empty ones, so told stays in the order of
  // the output.
  auto tell = [&](std::string line) {
    if (line.empty() || std::find(told.begin(), told.end(), line) != told.end()) return;
    told.push_back(std::move(line));
  };
  for (auto line : splitLines(output)) {
    if (line.empty() || line == "…") continue;
    // Stored before any interpretation, so out.lines also holds the lines that the cases below
    // leave out of out.text.
    out.lines.emplace_back(line);
    if (auto at = atFileLine(line, checked)) {
      auto record = recordAt(file, at->first);
      std::string_view message = withoutOwner(at->second, zone);
      // Without a label the message still stands, only without its record.
      tell(record ? fmt::format("{}: {}", *record, message) : std::string(message));
      continue;
    }
    if (line.starts_with(zonePrefix)) {
      std::string_view message = line.substr(zonePrefix.size());
      // Summaries of what was said above.
      if (message == "not loaded due to errors.") continue;
      if (message.starts_with("loading from master file ")) {
        auto failed = message.find(" failed: ");
        std::string_view cause =
            failed == std::string_view::npos ? message : message.substr(failed + 9);
        // The cause often repeats a problem already told with its record. After "www CNAME: bad
        // data", a cause of "bad data" matches the end of that message and is dropped. This works
        // only for messages that came earlier in the output.
        bool said = std::any_of(told.begin(), told.end(),
                                [&](const std::string& t) { return t.ends_with(cause); });
        if (!said) tell(std::string(cause));
        continue;
      }
      tell(std::string(message));
      continue;
    }
    tell(replaceAll(std::string(line), checked, "the zone file"));
  }
  // Covers output that gave no message, such as empty output, so the text is not left empty.
  if (told.empty()) told.push_back("BIND would not load the zone");
  for (std::size_t i = 0; i < told.size(); ++i) {
    if (i) out.text += '\n';
    out.text += told[i];
  }
  return out;
}

}  // namespace quorvane::bind
