#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <latch>

#include "api/server/bind_status_cache.hpp"
#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

class HealthAudit : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }
};

TEST_F(HealthAudit, ReportsBindAndNoLostAuditEntries) {
  auto health = call("GET", "/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body,
            R"({"status":"ok","version":"0.1.0","bind":{"name":"named","status":"stopped"},)"
            R"("audit":{"write_failures":0}})");
}

TEST_F(HealthAudit, ShowsAuditEntriesTheTrailCouldNotWrite) {
  createZone(R"({"name":"a.test","nameserver":"ns1.example.net"})");
  // The audit file's directory becomes a regular file under the running service.
  auto dir = paths.auditLog().parent_path();
  std::filesystem::remove_all(dir);
  std::ofstream(dir) << "in the way";

  auto exported = authed("GET", "/api/v1/zones/a.test/export");
  EXPECT_EQ(exported.status, 200) << "a lost audit entry never fails the request";
  auto health = call("GET", "/health");
  EXPECT_EQ(health.status, 200);
  auto audit = object(health).at("audit").as_object();
  EXPECT_EQ(audit.at("write_failures").as_int64(), 1);
  std::string lastError(audit.at("last_error").as_string());
  EXPECT_TRUE(lastError.starts_with("audit directory: mkdir " + dir.string())) << lastError;
  EXPECT_TRUE(audit.contains("last_failure"));
  EXPECT_EQ(object(health).at("status").as_string(), "ok");
}

// Many anonymous health checks at once start one status query, not one each.
TEST_F(HealthAudit, ConcurrentChecksShareOneStatusQuery) {
  systemctlExits(0, "active");
  constexpr int kChecks = 16;
  std::latch start(kChecks);
  std::vector<std::future<std::string>> bodies;
  for (int i = 0; i < kChecks; ++i)
    bodies.push_back(std::async(std::launch::async, [&] {
      start.arrive_and_wait();
      return call("GET", "/health").body;
    }));
  for (auto& body : bodies) EXPECT_NE(body.get().find(R"("status":"running")"), std::string::npos);
  auto log = systemctlLog();
  auto queries = std::count(log.begin(), log.end(), "is-active named");
  EXPECT_GE(queries, 1);
  EXPECT_LE(queries, 2) << "one query per request would be " << kChecks;
}

struct CountedProbe {
  std::atomic<int> calls{0};
  std::string status = "running";
  bind::ServiceStatus operator()() {
    ++calls;
    return {"named", status, ""};
  }
};

TEST(BindStatusCache, AnswersFromTheLastQueryWhileItIsFresh) {
  CountedProbe probe;
  auto now = std::chrono::steady_clock::time_point{};
  api::BindStatusCache cache([&] { return probe(); }, std::chrono::seconds(2), [&] { return now; });
  EXPECT_EQ(cache.get().status, "running");
  probe.status = "stopped";
  now += std::chrono::milliseconds(1999);
  EXPECT_EQ(cache.get().status, "running");
  EXPECT_EQ(probe.calls, 1);
  now += std::chrono::milliseconds(1);
  EXPECT_EQ(cache.get().status, "stopped");
  EXPECT_EQ(probe.calls, 2);
}

// Callers arriving during a query wait for it and share its answer.
TEST(BindStatusCache, CallersDuringAQueryShareIt) {
  std::promise<void> entered, release;
  auto released = release.get_future().share();
  std::atomic<int> calls{0};
  api::BindStatusCache cache([&] {
    if (++calls == 1) {
      entered.set_value();
      released.wait();
    }
    return bind::ServiceStatus{"named", "running", ""};
  });
  auto first = std::async(std::launch::async, [&] { return cache.get().status; });
  entered.get_future().wait();
  std::vector<std::future<std::string>> others;
  for (int i = 0; i < 4; ++i)
    others.push_back(std::async(std::launch::async, [&] { return cache.get().status; }));
  release.set_value();
  EXPECT_EQ(first.get(), "running");
  for (auto& other : others) EXPECT_EQ(other.get(), "running");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quorvane::testing
