/*
 * Checks that the next zone serial always rises: it is the larger of the current one plus one and
 * today's date followed by 01.
 */
#include <gtest/gtest.h>

#include "zones/serial.hpp"

namespace quorvane::zones {
namespace {

TEST(NextSerial, RulesAcrossDays) {
  struct Case {
    const char* current;
    CalendarDate today;
    const char* next;
  };
  const CalendarDate jan1{2024, 1, 1};
  // On 1 January 2024, 2024010199 gives 2024010200, running into the next day's range rather than
  // falling back. Text that is not plain digits, a leading sign included, counts as no serial.
  const Case cases[] = {
      {"", jan1, "2024010101"},
      {"2024010101", jan1, "2024010102"},
      {"2023123105", jan1, "2024010101"},
      {"2024010250", jan1, "2024010251"},
      {"2024010199", jan1, "2024010200"},
      {"2024010200", {2024, 1, 2}, "2024010201"},
      {"1", jan1, "2024010101"},
      {"abc", jan1, "2024010101"},
      {"-5", jan1, "2024010101"},
      {"+2024010105", jan1, "2024010101"},
      {"99999999999", jan1, "100000000000"},
      {"2024123199", {2025, 1, 1}, "2025010101"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nextSerial(c.current, c.today), c.next) << c.current;
  }
}

}  // namespace
}  // namespace quorvane::zones
