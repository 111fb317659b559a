/*
 * Checks two conversions through tables of cases: formatDuration writes nanoseconds as text such
 * as 1h30m0s, and parseDurationDefault reads such text or whole days, returning the caller's
 * fallback for what it rejects.
 */
#include "observe/duration_text.hpp"

#include <gtest/gtest.h>

namespace quorvane::analytics {
namespace {

using namespace std::chrono;

TEST(FormatDuration, WritesHoursMinutesAndSeconds) {
  // From one second up, lower units are written even when zero, as in 2m0s. Below a second one
  // smaller unit carries the fraction: 1500 microseconds give 1.5ms.
  const std::pair<nanoseconds, const char*> cases[] = {
      {hours(24), "24h0m0s"},        {minutes(90), "1h30m0s"},
      {seconds(61), "1m1s"},         {seconds(30), "30s"},
      {milliseconds(1500), "1.5s"},  {milliseconds(500), "500ms"},
      {microseconds(1500), "1.5ms"}, {nanoseconds(1500), "1.5\xC2\xB5s"},
      {nanoseconds(7), "7ns"},       {nanoseconds(0), "0s"},
      {hours(168), "168h0m0s"},      {hours(1) + nanoseconds(1), "1h0m0.000000001s"},
      {-minutes(2), "-2m0s"},
  };
  for (const auto& [duration, text] : cases) EXPECT_EQ(formatDuration(duration), text) << text;
}

TEST(ParseDurationDefault, ReadsDaysAndDurationsElseTheDefault) {
  const nanoseconds fallback = hours(24);
  // Days must be a whole number standing alone, so 1.5d and 1d12h fall back, as do zero, negative
  // and overflowing values. Since 1d equals the fallback, 7d is the case that proves days are
  // read.
  const std::pair<const char*, nanoseconds> cases[] = {
      {"", fallback},
      {"7d", hours(168)},
      {"1d", hours(24)},
      {"0d", fallback},
      {"d", fallback},
      {"-2d", fallback},
      {"1.5d", fallback},
      {"1d12h", fallback},
      {"90m", minutes(90)},
      {"1h30m", minutes(90)},
      {"1.5h", minutes(90)},
      {"500ms", milliseconds(500)},
      {"2us", microseconds(2)},
      {"2\xC2\xB5s", microseconds(2)},
      {"-2h", fallback},
      {"0", fallback},
      {"0s", fallback},
      {"abc", fallback},
      {"10", fallback},
      {"h", fallback},
      {".h", fallback},
      {"99999999999h", fallback},
      {"99999999999999999999d", fallback},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parseDurationDefault(text, fallback), expected) << '"' << text << '"';
}

}  // namespace
}  // namespace quorvane::analytics
