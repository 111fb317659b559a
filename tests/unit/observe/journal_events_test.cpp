/*
 * Checks how journal output in JSON lines becomes events for display. Two small tests cover the
 * unit name and the entry count a request is reduced to; the third feeds parseJournal one text
 * mixing good, odd and broken lines, then passes an event on to toJson.
 */
#include "observe/journal_events.hpp"

#include <gtest/gtest.h>

#include "observe/analytics_json.hpp"

namespace quorvane::analytics {
namespace {

TEST(JournalUnit, NamesAServiceUnit) {
  EXPECT_EQ(journalUnit(""), "named.service");
  EXPECT_EQ(journalUnit("named"), "named.service");
  EXPECT_EQ(journalUnit("bind9.service"), "bind9.service");
}

// A count out of range is replaced, not clamped: 501 gives 50 and not 500.
TEST(JournalCount, KeepsOneToFiveHundredElseFifty) {
  const std::pair<int, int> cases[] = {{1, 1},    {20, 20},   {500, 500}, {501, 50},
                                       {600, 50}, {1000, 50}, {0, 50},    {-3, 50}};
  for (const auto& [asked, given] : cases) EXPECT_EQ(journalCount(asked), given) << asked;
}

TEST(ParseJournal, ReadsTimePriorityToneAndMessage) {
  const char* output =
      R"({"__REALTIME_TIMESTAMP":"1765700000123456","PRIORITY":"3","MESSAGE":"zone x/IN: not loaded"})"
      "\n"
      R"({"__REALTIME_TIMESTAMP":"1765700000000000","PRIORITY":"4","MESSAGE":"warned"})"
      "\r\n\n   \n"
      R"({"__REALTIME_TIMESTAMP":"1765700000000000","PRIORITY":"6","MESSAGE":"running"})"
      "\n"
      R"({"__REALTIME_TIMESTAMP":"soon","PRIORITY":"high","MESSAGE":"odd"})"
      "\n"
      R"({"__REALTIME_TIMESTAMP":"1","PRIORITY":"5","MESSAGE":[1,2,3]})"
      "\n"
      "not json\n"
      R"(["an array"])"
      "\n"
      R"({"PRIORITY":"5"})";
  auto events = parseJournal(output);
  // Blank lines, plain text and the JSON array give no event. Of the six objects five do, in input
  // order.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].tone, "danger");
  EXPECT_EQ(events[0].priority, 3);
  EXPECT_EQ(events[0].message, "zone x/IN: not loaded");
  ASSERT_TRUE(events[0].time);
  // The journal counts microseconds and the instant nanoseconds, hence the three added zeros.
  EXPECT_EQ(events[0].time->instant.time_since_epoch().count(), 1'765'700'000'123'456'000);
  EXPECT_EQ(events[1].tone, "warn");
  EXPECT_EQ(events[2].tone, "info");
  // Unreadable time and priority: the zero time, priority 0, shown as danger.
  EXPECT_FALSE(events[3].time);
  EXPECT_EQ(events[3].priority, 0);
  EXPECT_EQ(events[3].tone, "danger");
  EXPECT_EQ(events[4].tone, "info");
  EXPECT_EQ(events[4].message, "");

  // An event without a time still gets a time key, holding the first instant of year 1.
  auto json = toJson(std::vector<Event>{events[3]});
  EXPECT_EQ(json[0].as_object().at("time"), "0001-01-01T00:00:00Z");
}

}  // namespace
}  // namespace quorvane::analytics
