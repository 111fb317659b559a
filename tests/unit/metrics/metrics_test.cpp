/*
 * Checks the service's metrics from single values up to the text that is exported. The first three
 * tests cover the parts on their own: sorting paths into route groups, histogram buckets, and the
 * tally of zones and records. The last one records a few events in a ServiceMetrics object,
 * renders it once and searches the text for the expected samples.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metrics/service_metrics.hpp"

namespace quorvane::metrics {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(RouteGroups, APathIsCountedByItsAreaNeverByItself) {
  struct Case {
    std::string_view path;
    RouteGroup group;
  };
  // A prefix counts only up to a slash or the end of the path, so /setupx belongs to Web and not
  // to Setup. Unknown paths under /api, including another version and the bare /api/v1, go to
  // ApiOther.
  for (auto [path, group] : std::vector<Case>{
           {"/health", RouteGroup::Health},
           {"/metrics", RouteGroup::Metrics},
           {"/auth/login", RouteGroup::Auth},
           {"/setup/logs", RouteGroup::Setup},
           {"/setupx", RouteGroup::Web},
           {"/api/v1/zones/example.com/export", RouteGroup::Zones},
           {"/api/v1/records", RouteGroup::Records},
           {"/api/v1/admin/webhooks/1/test", RouteGroup::Admin},
           {"/api/v1/openapi.json", RouteGroup::OpenAPI},
           {"/api/v1/anything-else", RouteGroup::ApiOther},
           {"/api/v2/zones", RouteGroup::ApiOther},
           {"/api/v1", RouteGroup::ApiOther},
           {"/zones/example.com", RouteGroup::Web},
           {"/", RouteGroup::Web},
       })
    EXPECT_EQ(routeGroupOf(path), group) << path;
}

TEST(Histograms, BucketsAreCumulativeWithTheBoundItself) {
  Histogram h(kRequestBounds);
  h.observe(1ms);  // exactly on the first bound
  h.observe(3ms);  // 0.005
  h.observe(20s);  // beyond every bound
  auto snap = h.snapshot();
  // Each bucket also counts everything below it. 1 ms sits on the first bound and is counted
  // there, 3 ms joins at the third, and 20 s shows up only in the total count. The sum is 0.001 +
  // 0.003 + 20 = 20.004.
  EXPECT_EQ(snap.cumulative[0], 1u);
  EXPECT_EQ(snap.cumulative[1], 1u);
  EXPECT_EQ(snap.cumulative[2], 2u);
  EXPECT_EQ(snap.cumulative[kRequestBounds.size() - 1], 2u);
  EXPECT_EQ(snap.count, 3u);
  EXPECT_DOUBLE_EQ(snap.sumSeconds, 20.004);
}

TEST(RecordTally, KeepsZonesRecordsAndUncountedZonesInStep) {
  RecordTally tally;
  std::vector<std::string> known{"a.test", "b.test"};
  tally.seed(known);
  EXPECT_EQ(tally.zones(), 2);
  EXPECT_EQ(tally.uncounted(), 2);
  // Counting a.test again replaces its 10 records with 7, and c.test becomes known by being
  // counted. That gives three zones and 7 + 5 = 12 records, with only b.test uncounted.
  tally.counted("a.test", 10);
  tally.counted("c.test", 5);
  tally.counted("a.test", 7);
  EXPECT_EQ(tally.zones(), 3);
  EXPECT_EQ(tally.records(), 12);
  EXPECT_EQ(tally.uncounted(), 1);
  tally.forget("a.test");
  tally.forget("b.test");
  // Forgetting an unknown zone changes nothing. What remains is c.test with its 5 records.
  tally.forget("nowhere.test");
  EXPECT_EQ(tally.zones(), 1);
  EXPECT_EQ(tally.records(), 5);
  EXPECT_EQ(tally.uncounted(), 0);
  tally.seed(std::vector<std::string>{"c.test"});  // a counted zone stays counted
  EXPECT_EQ(tally.records(), 5);
}

TEST(Exposition, WritesEachFamilyOnceWithItsSamples) {
  ServiceMetrics m("0.1.0", "042");
  m.requests.record("/api/v1/zones", 200, 2ms);
  m.requests.record("/api/v1/zones/x", 404, 1ms);
  m.requests.record("/health", 200, 1ms);
  // This is why the health group has 2 timed requests below while no sample carries status 999.
  m.requests.record("/health", 999, 1ms);  // no such status: timed, not counted
  // 40 ms falls under the 0.05 bound, where the commit phase is looked up below.
  m.zonePhases[ZonePhase::Commit]->observe(40ms);
  m.refusedBy(AllowList::Metrics).inc();
  // The failure count is supplied by a function, and the rendered text must show the 3 it returns.
  m.auditWriteFailures = [] { return std::uint64_t{3}; };
  std::string text = renderText(m);

  EXPECT_THAT(text, HasSubstr("quorvane_build_info{build=\"042\",version=\"0.1.0\"} 1\n"));
  EXPECT_THAT(text, HasSubstr("quorvane_http_requests_total{group=\"zones\",status=\"200\"} 1\n"));
  EXPECT_THAT(text, HasSubstr("quorvane_http_requests_total{group=\"zones\",status=\"404\"} 1\n"));
  EXPECT_THAT(text, Not(HasSubstr("status=\"999\"")));
  EXPECT_THAT(
      text,
      HasSubstr("quorvane_http_request_duration_seconds_bucket{group=\"health\",le=\"+Inf\"} 2\n"));
  EXPECT_THAT(text, HasSubstr("quorvane_http_request_duration_seconds_count{group=\"zones\"} 2\n"));
  EXPECT_THAT(text, HasSubstr("quorvane_zone_change_phase_duration_seconds_bucket{phase=\"commit\","
                              "le=\"0.05\"} 1\n"));
  EXPECT_THAT(text, HasSubstr("quorvane_allow_list_refusals_total{list=\"metrics\"} 1\n"));
  EXPECT_THAT(text, HasSubstr("quorvane_audit_write_failures_total 3\n"));
  // One TYPE line per family.
  for (std::string_view family : {"quorvane_http_requests_total", "quorvane_zones"}) {
    // The space after the name keeps a longer family name with the same beginning from matching.
    std::string type = "# TYPE " + std::string(family) + " ";
    auto first = text.find(type);
    ASSERT_NE(first, std::string::npos) << family;
    EXPECT_EQ(text.find(type, first + 1), std::string::npos) << family;
  }
}

}  // namespace
}  // namespace quorvane::metrics
