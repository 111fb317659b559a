/*
 * Turns one line of text into a query's time, client, name and type, or into nothing as soon as a
 * step does not match. scanQueryLine leads: readStamp and validDate judge the fixed-width
 * timestamp first, then the occurrences of "client" behind it are tried in turn through
 * matchAfterWord and matchFromClient until one fits. The matchers take an offset into the line and
 * hand back views of it, so text is copied only when ParseQueryLine builds its strings. The one
 * state carried between lines is the caller's LocalMinuteClock.
 */
#include "observe/query_line.hpp"

#include <array>
#include <cstring>
#include <ctime>

namespace quorvane::analytics {
namespace {

// The class \s of the pattern: no vertical tab.
constexpr bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Both characters must already be known to be digits; readStamp checks the shape before it calls
// this.
int twoDigits(const char* p) {
  return (p[0] - '0') * 10 + (p[1] - '0');
}

// 1 to 12 for an English month abbreviation in any case, else 0.
int monthNumber(const char* p) {
  static constexpr std::array<const char*, 12> kNames{"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  // Setting bit 0x20 lowers an ASCII letter ('D' 0x44 becomes 'd' 0x64). It would also alter other
  // characters, so the caller must have checked for letters.
  char lower[3] = {static_cast<char>(p[0] | 0x20), static_cast<char>(p[1] | 0x20),
                   static_cast<char>(p[2] | 0x20)};
  for (size_t i = 0; i < kNames.size(); ++i)
    if (std::memcmp(lower, kNames[i], 3) == 0) return static_cast<int>(i) + 1;
  return 0;
}

int daysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must be 1 to 12, as it indexes the table; validDate rules out 0 before calling.
  return month == 2 && leap ? 29 : kDays[static_cast<size_t>(month - 1)];
}

size_t skipSpace(std::string_view s, size_t i) {
  while (i < s.size() && isSpace(s[i])) ++i;
  return i;
}
size_t tokenEnd(std::string_view s, size_t i) {
  while (i < s.size() && !isSpace(s[i])) ++i;
  return i;
}

struct Fields {
  std::string_view client, name, type;
};

// "ADDR#PORT", whitespace, "(…):", "query:", NAME, "IN", TYPE from i.
std::optional<Fields> matchFromClient(std::string_view s, size_t i) {
  size_t end = tokenEnd(s, i);
  if (end == s.size()) return std::nullopt;  // \s+ must follow the port
  // (\S+?)#\d+\s: only a "#" followed by digits up to the token's end works.
  size_t hash = s.substr(i, end - i).rfind('#');
  // hash counts from i, not from the line's start. Zero means an empty address, and a "#" as the
  // token's last character means no port digits.
  if (hash == std::string_view::npos || hash == 0 || i + hash + 1 == end) return std::nullopt;
  for (size_t k = i + hash + 1; k < end; ++k)
    if (!isDigit(s[k])) return std::nullopt;
  std::string_view client = s.substr(i, hash);
  size_t p = skipSpace(s, end);
  if (p >= s.size() || s[p] != '(') return std::nullopt;
  size_t close = s.find(')', p + 1);
  // A ")" right after the "(" is refused, since the pattern wants at least one character between
  // them.
  if (close == std::string_view::npos || close == p + 1) return std::nullopt;
  if (close + 1 >= s.size() || s[close + 1] != ':') return std::nullopt;
  p = skipSpace(s, close + 2);
  // p is at most s.size() here, because close + 1 was found inside the line; substr would throw on
  // a larger start.
  if (s.substr(p, 6) != "query:") return std::nullopt;
  size_t nameStart = p + 6;
  p = skipSpace(s, nameStart);
  if (p == nameStart || p == s.size()) return std::nullopt;
  size_t nameEnd = tokenEnd(s, p);
  std::string_view name = s.substr(p, nameEnd - p);
  size_t in = skipSpace(s, nameEnd);
  // in == nameEnd means that the line ended with the name. An "INX" passes this test but fails the
  // next one, which demands white space after the two letters.
  if (in == nameEnd || s.substr(in, 2) != "IN") return std::nullopt;
  size_t typeStart = skipSpace(s, in + 2);
  if (typeStart == in + 2 || typeStart == s.size()) return std::nullopt;
  return Fields{client, name, s.substr(typeStart, tokenEnd(s, typeStart) - typeStart)};
}

// "client", \s+, an optional "@…" object reference with its \s+, then the rest.
std::optional<Fields> matchAfterWord(std::string_view s, size_t i) {
  size_t p = skipSpace(s, i);
  if (p == i || p == s.size()) return std::nullopt;
  // The reference is optional in the pattern, so a token with "@" is first skipped and, if the
  // rest then fails, tried as the client itself. In "client @a#53 (x): query: x IN A" the second
  // attempt matches, with "@a" as the client.
  if (s[p] == '@') {
    size_t end = tokenEnd(s, p);
    size_t next = skipSpace(s, end);
    if (end > p + 1 && next > end) {
      if (auto fields = matchFromClient(s, next)) return fields;
    }
  }
  return matchFromClient(s, p);
}

// "DD-Mon-YYYY HH:MM:SS.fff": the timestamp shape, and how many digits the
// fraction has (the pattern takes any number; the reader exactly three).
struct Stamp {
  int year, month, day, hour, minute, second, millis;
  size_t end;
  bool threeDigits;
};

std::optional<Stamp> readStamp(std::string_view s) {
  // 21 characters up to and including the dot plus one fraction digit: this makes p[0] to p[21]
  // readable below.
  if (s.size() < 22) return std::nullopt;
  const char* p = s.data();
  bool shape = isDigit(p[0]) && isDigit(p[1]) && p[2] == '-' && isLetter(p[3]) && isLetter(p[4]) &&
               isLetter(p[5]) && p[6] == '-' && isDigit(p[7]) && isDigit(p[8]) && isDigit(p[9]) &&
               isDigit(p[10]) && p[11] == ' ' && isDigit(p[12]) && isDigit(p[13]) && p[14] == ':' &&
               isDigit(p[15]) && isDigit(p[16]) && p[17] == ':' && isDigit(p[18]) &&
               isDigit(p[19]) && p[20] == '.' && isDigit(p[21]);
  if (!shape) return std::nullopt;
  // Index 21 is the first fraction digit, so end stops at 24 for exactly three digits.
  size_t end = 21;
  while (end < s.size() && isDigit(s[end])) ++end;
  Stamp stamp{.year = twoDigits(p + 7) * 100 + twoDigits(p + 9),
              .month = monthNumber(p + 3),
              .day = twoDigits(p),
              .hour = twoDigits(p + 12),
              .minute = twoDigits(p + 15),
              .second = twoDigits(p + 18),
              .millis = 0,
              .end = end,
              .threeDigits = end == 24};
  // p[22] and p[23] are known to be digits only in this case. For ".123" the sum is 1 * 100 + 23 =
  // 123.
  if (stamp.threeDigits) stamp.millis = (p[21] - '0') * 100 + twoDigits(p + 22);
  return stamp;
}

bool validDate(const Stamp& t) {
  // The order matters: month 0, an unknown abbreviation, must stop the test before daysInMonth
  // uses it as an index.
  return t.month != 0 && t.day >= 1 && t.day <= daysInMonth(t.year, t.month) && t.hour < 24 &&
         t.minute < 60 && t.second < 60;
}

}  // namespace

int64_t LocalMinuteClock::epochSeconds(int year, int month, int day, int hour, int minute) {
  // Packs the five fields into one number that differs for each valid minute: month and day run
  // from 1 to 12 and 1 to 31, matching the factors 12 and 31. Valid dates give no negative key, so
  // the initial lastKey_ of -1 matches none of them.
  int64_t key = (((int64_t{year} * 12 + month) * 31 + day) * 24 + hour) * 60 + minute;
  if (key == lastKey_) return lastEpoch_;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // -1 leaves it to mktime to work out whether daylight-saving time applies at that local time.
  tm.tm_isdst = -1;
  // A time in a daylight-saving gap is moved forward, as the clock would.
  lastEpoch_ = std::mktime(&tm);
  lastKey_ = key;
  return lastEpoch_;
}

std::optional<QueryLineView> scanQueryLine(std::string_view line, LocalMinuteClock& clock) {
  auto stamp = readStamp(line);
  if (!stamp || !stamp->threeDigits || !validDate(*stamp)) return std::nullopt;
  // .*?client: the earliest "client" after which the rest matches.
  std::optional<Fields> fields;
  for (size_t at = line.find("client", stamp->end); at != std::string_view::npos && !fields;
       at = line.find("client", at + 1)) {
    fields = matchAfterWord(line, at + 6);
  }
  if (!fields) return std::nullopt;
  // Converted only after the whole line has matched, so other lines cost no time zone look-up and
  // leave the remembered minute alone.
  int64_t minute =
      clock.epochSeconds(stamp->year, stamp->month, stamp->day, stamp->hour, stamp->minute);
  std::string_view name = fields->name;
  // The root keeps its dot: an empty name would show nothing.
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  using namespace std::chrono;
  auto time = SysNanos(seconds(minute + stamp->second) + milliseconds(stamp->millis));
  // The views point into the caller's line and must not be used after its buffer changes.
  return QueryLineView{time, fields->client, name, fields->type};
}

std::optional<QueryEvent> ParseQueryLine(std::string_view line) {
  // A fresh clock for each call remembers nothing from the line before; a caller with many lines
  // does better with scanQueryLine and a clock of its own.
  LocalMinuteClock clock;
  auto view = scanQueryLine(line, clock);
  if (!view) return std::nullopt;
  return QueryEvent{Timestamp{view->time, localOffsetAt(view->time)}, std::string(view->client),
                    std::string(view->name), std::string(view->type)};
}

}  // namespace quorvane::analytics
