/*
 * Runs many record creations at once through the router and checks that none overwrites another.
 * createConcurrently starts one thread per record, joins them and expects status 201 throughout;
 * the tests then read the zone files back, since a lost update could still have been answered with
 * 201.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "records_fixture.hpp"

namespace quorvane::testing {
namespace {

std::string createBody(const std::string& zone, int n) {
  return R"({"zone_id":")" + zone + R"(","name":"host)" + std::to_string(n) +
         R"(","type":"A","value":"192.0.2.)" + std::to_string(n % 250 + 1) + R"("})";
}

// Each thread creates its records through the router; the zone lock must
// turn the read-modify-write of the file into one change at a time.
void createConcurrently(const std::vector<std::string>& zones, int perZone, auto send) {
  std::vector<std::thread> threads;
  std::atomic<int> refused{0};
  for (const auto& zone : zones)
    for (int n = 0; n < perZone; ++n)
      threads.emplace_back([&, zone, n] {
        if (send("POST", "/api/v1/records", createBody(zone, n)).status != 201) ++refused;
      });
  // Joining comes before the count is read and before the captured references go out of scope.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(refused.load(), 0);
}

std::set<std::string> hostNames(const zones::Records& records) {
  std::set<std::string> names;
  for (const auto& record : records)
    if (record.Name.starts_with("host")) names.insert(record.Name);
  return names;
}

TEST_F(RecordsApi, FiftyParallelCreatesInOneZoneAllLand) {
  makeZone("example.com");
  createConcurrently({"example.com"}, 50, [this](auto... args) { return send(args...); });
  auto names = hostNames(recordsOf("example.com"));
  EXPECT_EQ(names.size(), 50u);
  // makeZone writes the file directly, so the creations alone account for the 50 entries.
  EXPECT_EQ(auditEntries().size(), 50u);
}

TEST_F(RecordsApi, ParallelCreatesInDifferentZonesLandInTheirOwnFiles) {
  std::vector<std::string> names = {"a.example", "b.example", "c.example", "d.example"};
  for (const auto& zone : names) makeZone(zone);
  createConcurrently(names, 12, [this](auto... args) { return send(args...); });
  for (const auto& zone : names) {
    auto records = recordsOf(zone);
    EXPECT_EQ(hostNames(records).size(), 12u) << zone;
    EXPECT_EQ(records.size(), 14u) << zone;  // and the apex NS with its glue
    EXPECT_EQ(checkzoneProblems(zone), "") << zone;
  }
}

}  // namespace
}  // namespace quorvane::testing
