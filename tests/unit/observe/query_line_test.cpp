/*
 * Checks ParseQueryLine, which turns a line of a BIND query log into client, name, type and time,
 * or into nothing if the line does not fit. A table covers accepted and rejected forms; two
 * further tests look at the time, one under a fixed zone and one by reading back a line that
 * queryLine wrote in the host's zone.
 */
#include "observe/query_line.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

#include "query_log_fixture.hpp"

namespace quorvane::analytics {
namespace {

struct Fields {
  std::string client, name, type;
};

// An empty expected value means the line must be rejected; what names the case when a check fails.
struct LineCase {
  const char* what;
  std::string line;
  std::optional<Fields> expected;
};

// Carries no zone offset, so the instant it stands for depends on the host's time zone.
const std::string kStamp = "14-Dec-2026 08:48:37.123";

TEST(ParseQueryLine, ReadsWhatThePatternMatches) {
  // The fraction must have exactly three digits, and the stamp must start the line. The name keeps
  // its case and loses one trailing dot, unless it is the root. A word that merely begins with
  // client does not stop the search for the real one.
  const LineCase cases[] = {
      {"BIND 9.18 with an object reference",
       kStamp + " client @0x7f3a5c0b1168 192.0.2.7#53102 (example.com): query: example.com IN A "
                "+E(0)K (127.0.0.1)",
       Fields{"192.0.2.7", "example.com", "A"}},
      {"category and severity printed, no object reference",
       kStamp + " queries: info: client 2001:db8::1#41000 (Mail.Example.COM.): query: "
                "Mail.Example.COM. IN MX +",
       Fields{"2001:db8::1", "Mail.Example.COM", "MX"}},
      {"only one trailing dot is removed; the root keeps its dot",
       kStamp + " client 127.0.0.1#1 (.): query: . IN NS", Fields{"127.0.0.1", ".", "NS"}},
      {"a parenthesis not followed by a colon",
       kStamp + " client @0x1 10.0.0.1#53 (a.example) view internal (a.example): query: a.example "
                "IN AAAA",
       std::nullopt},
      {"tabs count as white space", kStamp + "\tclient\t10.0.0.1#53\t(x):\tquery:\tx\tIN\tTXT",
       Fields{"10.0.0.1", "x", "TXT"}},
      {"an earlier word client that does not lead to a query",
       kStamp + " clientele client 10.0.0.2#5 (y): query: y IN SOA",
       Fields{"10.0.0.2", "y", "SOA"}},
      {"a client without a port", kStamp + " client 10.0.0.1 (x): query: x IN A", std::nullopt},
      {"class CH does not match", kStamp + " client 10.0.0.1#53 (x): query: version.bind CH TXT",
       std::nullopt},
      {"six fractional digits", "14-Dec-2026 08:48:37.123456 client 10.0.0.1#53 (x): query: x IN A",
       std::nullopt},
      {"two fractional digits", "14-Dec-2026 08:48:37.12 client 10.0.0.1#53 (x): query: x IN A",
       std::nullopt},
      {"not an English month", "14-Dez-2026 08:48:37.123 client 10.0.0.1#53 (x): query: x IN A",
       std::nullopt},
      {"a day the month does not have",
       "30-Feb-2026 08:48:37.123 client 10.0.0.1#53 (x): query: x IN A", std::nullopt},
      {"an hour past 23", "14-Dec-2026 24:00:00.000 client 10.0.0.1#53 (x): query: x IN A",
       std::nullopt},
      {"text before the timestamp", " " + kStamp + " client 10.0.0.1#53 (x): query: x IN A",
       std::nullopt},
      {"a resolver line", kStamp + " resolver: info: resolver priming query complete",
       std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = ParseQueryLine(c.line);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.what;
    // The assertion above has made both sides agree, so past this line expected holds a value too.
    if (!parsed) continue;
    EXPECT_EQ(parsed->client, c.expected->client) << c.what;
    EXPECT_EQ(parsed->name, c.expected->name) << c.what;
    EXPECT_EQ(parsed->type, c.expected->type) << c.what;
  }
}

TEST(ParseQueryLine, ReadsTheTimeInTheHostsZone) {
  // Winter in Berlin is UTC+1; the line's wall-clock time is local.
  const char* saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer; from then on saved just tells whether
  // TZ was set.
  std::string previous = saved ? saved : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  auto parsed = ParseQueryLine(kStamp + " client 10.0.0.1#53 (x): query: x IN A");
  auto summer = ParseQueryLine("01-Jul-2026 12:00:00.001 client 10.0.0.1#53 (x): query: x IN A");
  // An empty TZ means UTC while an unset one means the system's zone, so the two cases are
  // restored differently.
  if (saved)
    ::setenv("TZ", previous.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();

  // Asserting after the restore keeps a failure here from leaving later tests in Berlin time.
  ASSERT_TRUE(parsed && summer);
  EXPECT_EQ(formatRFC3339(parsed->time), "2026-12-14T08:48:37.123+01:00");
  // The offset follows the date in the line and not today's: +01:00 in December, +02:00 in July.
  EXPECT_EQ(formatRFC3339(summer->time), "2026-07-01T12:00:00.001+02:00");
}

TEST(ParseQueryLine, AgreesWithTheStampItWasWrittenWith) {
  using namespace std::chrono;
  // The 42 milliseconds are written as .042, which tests the zero padding. The round trip needs a
  // local time that occurs once; in the hour repeated when clocks go back, a stamp without offset
  // fits two instants.
  SysNanos instant = SysNanos(seconds(1'765'000'000) + milliseconds(42));
  auto parsed = ParseQueryLine(testing::queryLine(instant, "www.example.org."));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->time.instant, instant);
  EXPECT_EQ(parsed->name, "www.example.org");
}

}  // namespace
}  // namespace quorvane::analytics
