/*
 * Compares the JSON of ServiceStatus and HealthResponse with complete literal strings, so a
 * renamed, reordered or additional member fails the test.
 */
#include <gtest/gtest.h>

#include "bind/service_status_json.hpp"
#include "core/json.hpp"

namespace quorvane::bind {
namespace {

TEST(ServiceStatusJson, MembersInOrderAndEmptyMessageLeftOut) {
  EXPECT_EQ(json::serialize(boost::json::value_from(ServiceStatus{"named", "running", ""})),
            R"({"name":"named","status":"running"})");
  EXPECT_EQ(json::serialize(boost::json::value_from(ServiceStatus{"named", "stopped", "failed"})),
            R"({"name":"named","status":"stopped","message":"failed"})");
  // The service status is nested under the key bind, and its message appears there because it is
  // not empty.
  EXPECT_EQ(json::serialize(boost::json::value_from(
                HealthResponse{"ok", "0.1.0", ServiceStatus{"named", "stopped", "inactive"}})),
            R"({"status":"ok","version":"0.1.0",)"
            R"("bind":{"name":"named","status":"stopped","message":"inactive"}})");
}

}  // namespace
}  // namespace quorvane::bind
