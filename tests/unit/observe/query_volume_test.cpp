/*
 * Checks QueryVolume, which counts logged queries into equal time buckets. Each test writes its
 * own log files and passes its own now, so no result depends on the real clock. Requests go
 * through the volume helper and share one cache within a test. The tests cover range edges, zone
 * filtering, rotated copies, read failures, argument defaults and cache expiry.
 */
#include "observe/query_volume.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <numeric>

#include "query_log_fixture.hpp"

namespace quorvane::analytics {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::queryLine;

class QueryVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quorvane-volume-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    log = dir / "query.log";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Replaces the file's content, so a second call for the same path drops the earlier lines.
  void write(const fs::path& path, const std::vector<std::string>& lines) {
    std::ofstream out(path);
    for (const auto& line : lines) out << line << '\n';
  }

  Result<TimeSeries> volume(nanoseconds lookBack, int buckets, std::string zone = "") {
    return QueryVolume(cache, VolumeQuery{log, lookBack, buckets, std::move(zone)}, now);
  }

  fs::path dir, log;
  // Starts empty in each test because the framework builds a new fixture object for each. Within a
  // test, an equal request made again soon may be answered from here without reading the log.
  QueryVolumeCache cache;
  // Whole seconds, so bucket edges fall on whole milliseconds of the log.
  SysNanos now = SysNanos(seconds(1'765'700'000));
};

TEST_F(QueryVolumeTest, CountsQueriesIntoBucketsOldestFirst) {
  write(log, {
                 queryLine(now - hours(25), "old.example.com"),    // before the range
                 queryLine(now - hours(24), "first.example.com"),  // exactly at its start
                 queryLine(now - hours(23) - minutes(30), "a.example.com"),
                 queryLine(now - minutes(30), "b.example.com"),
                 queryLine(now, "last.example.com"),                 // exactly at its end
                 queryLine(now + seconds(1), "future.example.com"),  // after it
                 "14-Dec-2026 08:48:37.123456 client 10.0.0.1#53 (x): query: x IN A",
                 "a line that is no query",
             });
  auto series = volume(hours(24), 24);
  ASSERT_TRUE(series) << series.error().message;
  ASSERT_EQ(series->buckets.size(), 24u);
  // Both ends of the range count. The first bucket holds the query at exactly 24 hours and the one
  // at 23.5 hours. The one stamped now would divide out to index 24 and has to go into bucket 23.
  EXPECT_EQ(series->buckets[0].count, 2);
  EXPECT_EQ(series->buckets[23].count, 2);
  EXPECT_EQ(series->total, 4);
  EXPECT_EQ(series->range, "24h0m0s");
  EXPECT_EQ(series->path, log.string());
  EXPECT_EQ(series->buckets[0].start.instant, now - hours(24));
  // Each bucket ends where the next begins, so no instant falls between them.
  EXPECT_EQ(series->buckets[0].end.instant, series->buckets[1].start.instant);
  EXPECT_EQ(series->buckets[23].end.instant, now);
}

TEST_F(QueryVolumeTest, FiltersByZoneWithoutCaseOrTrailingDot) {
  write(log, {
                 queryLine(now - minutes(1), "Mail.Example.COM."),
                 queryLine(now - minutes(1), "example.com"),
                 queryLine(now - minutes(1), "badexample.com"),
                 queryLine(now - minutes(1), "example.com.evil.net"),
                 queryLine(now - minutes(1), "other.org"),
             });
  // A name matches when it is the zone or ends in it after a dot. That gives 2 for example.com,
  // without badexample.com, and an empty zone counts all 5. The five requests differ only in zone,
  // so the cache has to tell zones apart.
  const std::pair<const char*, int64_t> cases[] = {
      {"example.com.", 2}, {"EXAMPLE.com", 2}, {"", 5}, {"org", 1}, {"net", 1}};
  for (const auto& [zone, total] : cases) {
    auto series = volume(hours(1), 4, zone);
    ASSERT_TRUE(series) << series.error().message;
    EXPECT_EQ(series->total, total) << zone;
  }
}

TEST_F(QueryVolumeTest, ReadsRotatedCopiesAndSkipsUnreadableOnes) {
  write(log, {queryLine(now - minutes(5), "a.example")});
  write(dir / "query.log.0", {queryLine(now - hours(2), "b.example")});
  write(dir / "query.log.1", {queryLine(now - hours(3), "c.example")});
  // Shares the prefix query.log but has no dot after it, so it is not taken for a rotated copy.
  write(dir / "query.logger", {queryLine(now - hours(3), "not.a.copy")});
  fs::create_directory(dir / "query.log.2");  // unreadable as a file
  // The directory is still listed as a candidate; it drops out later, when reading it fails, and
  // the total stays at 3.
  EXPECT_EQ(candidateFiles(log), (std::vector<fs::path>{log, dir / "query.log.0",
                                                        dir / "query.log.1", dir / "query.log.2"}));
  auto series = volume(hours(24), 24);
  ASSERT_TRUE(series) << series.error().message;
  EXPECT_EQ(series->total, 3);
}

// A log that does not exist yet means no queries, and the series still has its full set of
// buckets.
TEST_F(QueryVolumeTest, AMissingLogGivesZeroCounts) {
  auto series = volume(hours(24), 24);
  ASSERT_TRUE(series) << series.error().message;
  EXPECT_EQ(series->total, 0);
  EXPECT_EQ(series->buckets.size(), 24u);
  for (const auto& bucket : series->buckets) EXPECT_EQ(bucket.count, 0);
}

// Unlike a missing log or a bad copy, a main log that exists but cannot be read fails the whole
// request, naming the path.
TEST_F(QueryVolumeTest, AnUnreadableMainLogFails) {
  fs::create_directory(log);
  auto series = volume(hours(24), 24);
  ASSERT_FALSE(series);
  EXPECT_NE(series.error().message.find(log.string()), std::string::npos) << series.error().message;
}

TEST_F(QueryVolumeTest, ALineOverOneMebibyteFailsTheMainLogOnly) {
  write(log, {queryLine(now - minutes(1), "a.example"), std::string(2 << 20, 'x')});
  auto series = volume(hours(1), 1);
  ASSERT_FALSE(series);
  EXPECT_NE(series.error().message.find("line longer than 1 MiB"), std::string::npos);

  // The file that just failed as the main log now serves as a rotated copy, where the same long
  // line ends its reading without failing the request.
  fs::rename(log, dir / "query.log.0");
  write(log, {queryLine(now - minutes(1), "a.example"),
              std::string((1 << 20) - 1, 'x')});  // long, but within the limit
  // Asks for two buckets instead of one, so nothing cached for the first request can answer it.
  auto kept = volume(hours(1), 2);
  ASSERT_TRUE(kept) << kept.error().message;
  // The copy's query before its over-long line counts, the main log's too.
  EXPECT_EQ(kept->total, 2);
}

TEST_F(QueryVolumeTest, NormalisesArgumentsAndCachesForThirtySeconds) {
  write(log, {queryLine(now - minutes(1), "a.example")});
  // A look-back of zero and a negative bucket count both fall back to defaults: 24 hours in 24
  // buckets.
  auto first = volume(nanoseconds(0), -1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->buckets.size(), 24u);
  EXPECT_EQ(first->range, "24h0m0s");

  write(log, {queryLine(now - minutes(1), "a.example"), queryLine(now - minutes(1), "b.example")});
  now += seconds(10);
  auto second = volume(hours(24), 24);  // the same request after normalising
  ASSERT_TRUE(second);
  EXPECT_EQ(second->total, 1) << "answered from the cache";
  // The cached series comes back with its old edges, although now has moved on by ten seconds.
  EXPECT_EQ(second->buckets[0].start, first->buckets[0].start);

  // Ten and twenty make exactly 30 seconds since the first answer, which already counts as
  // expired. The hit in between did not extend the entry's life.
  now += seconds(20);
  auto third = volume(hours(24), 24);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->total, 2) << "recomputed after 30 seconds";
}

TEST_F(QueryVolumeTest, ZeroWidthBucketsStillCountEveryQuery) {
  write(log, {queryLine(now, "a.example")});
  // Ten nanoseconds over 24 buckets is a width of 0 in whole nanoseconds, so a bucket index cannot
  // come from dividing by the width.
  auto series = volume(nanoseconds(10), 24);
  ASSERT_TRUE(series);
  EXPECT_EQ(series->total, 1);
  // Adding up the buckets shows that the query landed in one of them and was not merely added to
  // the total.
  EXPECT_EQ(std::accumulate(series->buckets.begin(), series->buckets.end(), int64_t{0},
                            [](int64_t sum, const Bucket& b) { return sum + b.count; }),
            1);
}

}  // namespace
}  // namespace quorvane::analytics
