#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace quorvane::testing
