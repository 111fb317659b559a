/*
 * Pins down the text forms of JSON and of timestamps, mostly by going both ways. The JSON tests
 * serialize values, compare the exact bytes and in places parse the result again, covering
 * escapes, invalid UTF-8 and indentation. The time test formats instants with their offsets,
 * parses the text back and then tries the zero time and malformed input.
 */
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/json.hpp"
#include "core/time_format.hpp"

namespace quorvane {
namespace {

using namespace std::chrono;

TEST(JsonTest, EscapesHtmlCharactersOnlyInsideStrings) {
  // The keys are deliberately out of order: plain serialize keeps the order of insertion, and only
  // sorted puts a before b.
  boost::json::object object{{"b", "<script>&"}, {"a", 1}};
  EXPECT_EQ(json::serialize(object), R"({"b":"\u003cscript\u003e\u0026","a":1})");
  EXPECT_EQ(json::serialize(json::sorted(object)), R"({"a":1,"b":"\u003cscript\u003e\u0026"})");
  // The escaped text still decodes to the original.
  auto back = boost::json::parse(json::serialize(object));
  EXPECT_EQ(back.at("b").as_string(), "<script>&");
}

TEST(JsonTest, InvalidUtf8BecomesOneReplacementPerByte) {
  // Every byte that is not part of a valid sequence gets its own replacement: E2 82 before a z
  // gives two, and the z survives. In the out column a double backslash is a literal escape in the
  // JSON, while hex bytes pass through raw. The separator case splits its literal because the hex
  // escape would otherwise swallow the b as another digit.
  struct Case {
    const char* name;
    std::string in;
    std::string out;  // the string's JSON text between the quotes
  } cases[] = {
      {"lone continuation byte", "a\x80z", "a\\ufffdz"},
      {"truncated 2-byte", "\xC3z", "\\ufffdz"},
      {"truncated 3-byte", "\xE2\x82z", "\\ufffd\\ufffdz"},
      {"truncated 4-byte", "\xF0\x9F\x98z", "\\ufffd\\ufffd\\ufffdz"},
      {"truncated at the end", "z\xE2\x82", "z\\ufffd\\ufffd"},
      {"overlong 2-byte slash", "\xC0\xAF", "\\ufffd\\ufffd"},
      {"overlong 3-byte", "\xE0\x80\xAF", "\\ufffd\\ufffd\\ufffd"},
      {"overlong 4-byte", "\xF0\x80\x80\xAF", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"high surrogate", "\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},
      {"low surrogate", "\xED\xBF\xBF", "\\ufffd\\ufffd\\ufffd"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"bytes F5-FF", "\xF5\xF8\xFE\xFF", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"valid text around a bad byte", "\xC3\xA9\xFF\xE2\x82\xAC", "\xC3\xA9\\ufffd\xE2\x82\xAC"},
      {"valid 2/3/4-byte and range ends",
       "\xC2\x80\xDF\xBF\xED\x9F\xBF\xEE\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "\xC2\x80\xDF\xBF\xED\x9F\xBF\xEE\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
      {"line and paragraph separators",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a\\u2028b\\u2029"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = json::serialize(boost::json::string(c.in));
    EXPECT_EQ(text, "\"" + c.out + "\"");
    // Keys and indented text go through the same pass; the parser refuses invalid UTF-8.
    boost::json::object keyed{{c.in, c.in}};
    EXPECT_EQ(json::serialize(keyed), "{" + text + ":" + text + "}");
    EXPECT_EQ(json::serializeIndented(keyed), "{\n  " + text + ": " + text + "\n}");
    EXPECT_TRUE(json::parse(text)) << text;
  }
}

TEST(JsonTest, IndentsWithTwoSpaces) {
  boost::json::object object{{"zone", boost::json::object{{"dnssec", true}}},
                             {"list", boost::json::array{1, 2}},
                             {"empty", boost::json::object{}}};
  // Array elements each take a line of their own, but an empty object stays closed up as {}.
  EXPECT_EQ(json::serializeIndented(object),
            "{\n  \"zone\": {\n    \"dnssec\": true\n  },\n  \"list\": [\n    1,\n    2\n  ],\n  "
            "\"empty\": {}\n}");
}

TEST(TimeFormatTest, Rfc3339) {
  auto at = [](int y, unsigned mo, unsigned d, int h, int mi, int s, long ns) {
    return SysNanos(sys_days(year_month_day(year(y), month(mo), day(d))) + hours(h) + minutes(mi) +
                    seconds(s) + nanoseconds(ns));
  };
  // The instant is in UTC and the offset only shifts the printed clock. 00:30 on the 14th with
  // minus 330 minutes becomes 19:00 on the 13th, written -05:30. Fractions lose their trailing
  // zeros, so 500000000 ns prints as .5 and zero prints no point at all.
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
    // The outer level says whether the text was valid, the inner one whether it holds a time.
    ASSERT_TRUE(parsed && *parsed) << c.text;
    EXPECT_EQ(**parsed, c.t) << c.text;
  }
  // Midnight on the first day of year 1 stands for no timestamp: an empty optional prints as it,
  // and parsing it succeeds with an empty value instead of an error.
  EXPECT_EQ(formatRFC3339(std::optional<Timestamp>()), "0001-01-01T00:00:00Z");
  auto zero = parseRFC3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(zero);
  EXPECT_FALSE(zero->has_value());
  // These are empty text, a date alone, month 13, a missing zone, and a point with no digits after
  // it.
  for (const char* bad :
       {"", "2026-12-14", "2026-13-01T00:00:00Z", "2026-12-14T08:48:38", "2026-12-14T08:48:38.Z"})
    EXPECT_FALSE(parseRFC3339(bad)) << bad;
}

}  // namespace
}  // namespace quorvane
