#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/json.hpp"
#include "core/time_format.hpp"

namespace quorvane {
namespace {

using namespace std::chrono;

TEST(JsonTest, EscapesHtmlCharactersOnlyInsideStrings) {
  boost::json::object object{{"b", "<script>&"}, {"a", 1}};
  EXPECT_EQ(json::serialize(object), R"({"b":"\u003cscript\u003e\u0026","a":1})");
  EXPECT_EQ(json::serialize(json::sorted(object)), R"({"a":1,"b":"\u003cscript\u003e\u0026"})");
  // The escaped text still decodes to the original.
  auto back = boost::json::parse(json::serialize(object));
  EXPECT_EQ(back.at("b").as_string(), "<script>&");
}

TEST(JsonTest, IndentsWithTwoSpaces) {
  boost::json::object object{{"zone", boost::json::object{{"dnssec", true}}},
                             {"list", boost::json::array{1, 2}},
                             {"empty", boost::json::object{}}};
  EXPECT_EQ(json::serializeIndented(object),
            "{\n  \"zone\": {\n    \"dnssec\": true\n  },\n  \"list\": [\n    1,\n    2\n  ],\n  "
            "\"empty\": {}\n}");
}

TEST(TimeFormatTest, Rfc3339) {
  auto at = [](int y, unsigned mo, unsigned d, int h, int mi, int s, long ns) {
    return SysNanos(sys_days(year_month_day(year(y), month(mo), day(d))) + hours(h) + minutes(mi) +
                    seconds(s) + nanoseconds(ns));
  };
  struct Case {
    Timestamp t;
    const char* text;
  } cases[] = {
      {{at(2026, 12, 14, 8, 48, 38, 0), seconds(0)}, "2026-12-14T08:48:38Z"},
      {{at(2026, 12, 14, 8, 48, 38, 500000000), seconds(0)}, "2026-12-14T08:48:38.5Z"},
      {{at(2026, 12, 14, 8, 48, 38, 123456789), seconds(0)}, "2026-12-14T08:48:38.123456789Z"},
      {{at(2026, 12, 14, 8, 48, 38, 0), hours(1)}, "2026-12-14T09:48:38+01:00"},
      {{at(2026, 12, 14, 0, 30, 0, 0), -minutes(330)}, "2026-12-13T19:00:00-05:30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatRFC3339(c.t), c.text);
    auto parsed = parseRFC3339(c.text);
    ASSERT_TRUE(parsed && *parsed) << c.text;
    EXPECT_EQ(**parsed, c.t) << c.text;
  }
  EXPECT_EQ(formatRFC3339(std::optional<Timestamp>()), "0001-01-01T00:00:00Z");
  auto zero = parseRFC3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(zero);
  EXPECT_FALSE(zero->has_value());
  for (const char* bad :
       {"", "2026-12-14", "2026-13-01T00:00:00Z", "2026-12-14T08:48:38", "2026-12-14T08:48:38.Z"})
    EXPECT_FALSE(parseRFC3339(bad)) << bad;
}

}  // namespace
}  // namespace quorvane
