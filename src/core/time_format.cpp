/*
 * Converts between instants and RFC 3339 text, and reads the host's time zone through localtime_r.
 * A Timestamp keeps its instant in UTC with the offset beside it: formatting adds the offset to
 * get the wall-clock fields, and parsing subtracts it again. The zero time stands for "no time"
 * and maps to an empty optional in both directions.
 */
#include "core/time_format.hpp"

#include <fmt/format.h>
#include <charconv>
#include <ctime>

namespace quorvane {
namespace {

using namespace std::chrono;

std::string fraction(nanoseconds ns) {
  if (ns.count() == 0) return {};
  // Padding to nine digits keeps the leading zeros: 50000000 ns is "050000000" and ends as ".05".
  // The loop below stops because ns is not zero.
  std::string digits = fmt::format("{:09d}", ns.count());
  while (digits.back() == '0') digits.pop_back();
  return "." + digits;
}

std::string offsetText(seconds offset) {
  if (offset.count() == 0) return "Z";
  char sign = offset.count() < 0 ? '-' : '+';
  // The sign is taken off first so that both parts divide as positive numbers: -12600 s is 210
  // minutes, printed as -03:30.
  long total = std::abs(offset.count()) / 60;
  return fmt::format("{}{:02d}:{:02d}", sign, total / 60, total % 60);
}

bool readInt(std::string_view text, size_t pos, size_t len, int& out) {
  if (pos + len > text.size()) return false;
  auto first = text.data() + pos;
  auto [ptr, ec] = std::from_chars(first, first + len, out);
  // A field must be digits to its end; "1x" stops early and fails.
  return ec == std::errc() && ptr == first + len;
}

}  // namespace

Timestamp Timestamp::nowLocal() {
  auto now = time_point_cast<nanoseconds>(system_clock::now());
  // The offset is looked up for the very instant stored, so a daylight saving change cannot fall
  // between the two.
  return Timestamp{now, localOffsetAt(now)};
}

Timestamp Timestamp::nowUTC() {
  return Timestamp{time_point_cast<nanoseconds>(system_clock::now()), seconds{0}};
}

seconds localOffsetAt(SysNanos instant) {
  std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(instant));
  std::tm tm{};
  localtime_r(&t, &tm);
  return seconds{tm.tm_gmtoff};
}

LocalDateTime localDateTime(SysNanos instant) {
  std::time_t t = system_clock::to_time_t(time_point_cast<system_clock::duration>(instant));
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string formatRFC3339(const Timestamp& t) {
  auto shifted = t.instant + t.utcOffset;
  // floor, not a cast, keeps instants before 1970 on the right day: one second before the epoch is
  // 23:59:59 on 1969-12-31.
  auto day = floor<days>(shifted);
  year_month_day ymd{day};
  hh_mm_ss hms{floor<nanoseconds>(shifted - day)};
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}{}{}", int(ymd.year()),
                     unsigned(ymd.month()), unsigned(ymd.day()), hms.hours().count(),
                     hms.minutes().count(), hms.seconds().count(), fraction(hms.subseconds()),
                     offsetText(t.utcOffset));
}

std::string formatRFC3339(const std::optional<Timestamp>& t) {
  return t ? formatRFC3339(*t) : std::string(kZeroTimeText);
}

std::optional<std::optional<Timestamp>> parseRFC3339(std::string_view text) {
  int y, mo, d, h, mi, s;
  // 19 characters of date and time plus at least one for the zone; the fixed positions below rely
  // on this length.
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
    return std::nullopt;
  if (!readInt(text, 0, 4, y) || !readInt(text, 5, 2, mo) || !readInt(text, 8, 2, d) ||
      !readInt(text, 11, 2, h) || !readInt(text, 14, 2, mi) || !readInt(text, 17, 2, s))
    return std::nullopt;
  size_t pos = 19;
  long long nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    size_t start = ++pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    size_t digits = pos - start;
    if (digits == 0 || digits > 9) return std::nullopt;
    for (size_t i = start; i < pos; ++i) nanos = nanos * 10 + (text[i] - '0');
    // Scales the fraction to nanoseconds: ".25" is read as 25 and multiplied by ten seven times,
    // giving 250000000.
    for (size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  seconds offset{0};
  std::string_view zone = text.substr(pos);
  // UTC needs no work, as offset is already zero.
  if (zone == "Z" || zone == "z") {
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int oh, om;
    if (!readInt(zone, 1, 2, oh) || !readInt(zone, 4, 2, om)) return std::nullopt;
    offset = seconds{(oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1)};
  } else {
    return std::nullopt;
  }
  year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // A leap second passes as 60 and rolls over: 23:59:60 becomes 00:00:00 of the next day.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // Caught before the arithmetic, since year 1 lies outside what a 64-bit count of nanoseconds
  // from 1970 can hold.
  if (y == 1 && mo == 1 && d == 1 && h == 0 && mi == 0 && s == 0 && nanos == 0 &&
      offset.count() == 0)
    return std::optional<Timestamp>{};
  auto local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + nanoseconds{nanos};
  // The fields are local time, so 12:00 at +02:00 is stored as 10:00 UTC with an offset of 7200 s.
  return std::optional<Timestamp>{Timestamp{local - offset, offset}};
}

}  // namespace quorvane
