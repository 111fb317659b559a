/*
 * Checks how requests turn into audit entries and how the audit log is read back over HTTP. The
 * identity tests fill in a request's context by hand, and the step test follows that identity into
 * a log on disk. The GetAuditLog tests call the handler directly, without router or
 * authentication, on a real log in a temporary directory. They pin down the entry count, the
 * order, the exact JSON and the answers for absent, empty and unreadable logs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/json/parse.hpp>
#include <filesystem>
#include <fstream>
#include <string>

#include "api/admin/audit_handlers.hpp"
#include "api/common/audit_step.hpp"
#include "core/time_format.hpp"
#include "observe/audit.hpp"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Declare it before the loggers that write into it: locals are destroyed in reverse order, so the
// directory is then removed last.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string and not
    // a literal.
    std::string pattern = (fs::temp_directory_path() / "audit-api-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

http::Request requestFrom(std::string target = "/api/v1/admin/audit-log") {
  http::Request request = http::Request::make("GET", std::move(target));
  request.clientAddress = "192.0.2.10";
  return request;
}

// An absent value and an empty one differ. An empty user still becomes "anonymous", but an empty
// IP is kept as it is, and only an absent one falls back to the client address.
TEST(AuditIdentity, ReadsWhatAuthenticationLeftOrFallsBack) {
  struct Case {
    std::optional<std::string> user, ip;
    std::string wantUser, wantIP;
  } cases[] = {
      {std::nullopt, std::nullopt, "anonymous", "192.0.2.10"},  // an open route
      {"", "", "anonymous", ""},
      {"token:ci", "198.51.100.4", "token:ci", "198.51.100.4"},
      {"admin", std::nullopt, "admin", "192.0.2.10"},
  };
  for (const auto& c : cases) {
    http::Request request = requestFrom();
    request.context.auditUser = c.user;
    request.context.auditIP = c.ip;
    EXPECT_EQ(api::AuditUser(request), c.wantUser);
    EXPECT_EQ(api::AuditIP(request), c.wantIP);
  }
}

TEST(AuditStep, RecordsTheRequestsIdentityWithTheCallersFields) {
  TempDir tmp;
  audit::Logger log(tmp.path() / "audit.log");
  http::Request request = requestFrom();
  request.context.auditUser = "token:deploy";
  request.context.auditIP = "198.51.100.4";
  // The user and action given in the fields lose to the request's identity and the action
  // argument; the remaining fields pass through unchanged.
  api::auditRequest(&log, request, "CREATE_RECORD",
                    {.user = "ignored",
                     .action = "ignored",
                     .zone = "example.com",
                     .recordName = "www",
                     .recordType = "A",
                     .detail = "192.0.2.1"});
  api::auditRequest(nullptr, request, "NOWHERE");  // no log: nothing happens

  auto entries = log.Tail(10);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  const auto& entry = entries->front();
  EXPECT_EQ(entry.user, "token:deploy");
  EXPECT_EQ(entry.ip, "198.51.100.4");
  EXPECT_EQ(entry.action, "CREATE_RECORD");
  EXPECT_EQ(entry.zone, "example.com");
  EXPECT_EQ(entry.recordName, "www");
  EXPECT_EQ(entry.recordType, "A");
  EXPECT_EQ(entry.detail, "192.0.2.1");
}

TEST(GetAuditLog, ReturnsTheNewestEntriesForEachCount) {
  TempDir tmp;
  audit::Logger log(tmp.path() / "audit.log");
  // Five entries more than the largest count accepted, so even n=1000 has to leave some out. The
  // actions run from A0 to A1004.
  for (int i = 0; i < 1005; ++i) log.Log({.user = "admin", .action = "A" + std::to_string(i)});
  // A count that is out of range or not a number gives the default of 100 and is not clamped: 1001
  // yields 100, not 1000. When both are given, n wins over limit in either order.
  struct Case {
    std::string query;
    size_t count;
  } cases[] = {
      {"", 100},
      {"?n=7", 7},
      {"?n=%2B3", 3},
      {"?n=1000", 1000},
      {"?n=1", 1},
      {"?n=0", 100},
      {"?n=-5", 100},
      {"?n=1001", 100},
      {"?n=abc", 100},
      {"?n=", 100},
      {"?n=1.5", 100},
      {"?n=%207", 100},
      {"?n=+3", 100},  // "+" is a blank in a query
      {"?n=99999999999999999999", 100},
      {"?limit=5", 5},
      {"?limit=1000", 1000},
      {"?limit=0", 100},
      {"?limit=many", 100},
      {"?n=4&limit=9", 4},
      {"?limit=9&n=4", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto response = api::GetAuditLog(&log, requestFrom("/api/v1/admin/audit-log" + c.query));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.headerValue("Content-Type"), "application/json; charset=utf-8");
    auto entries = boost::json::parse(response.body).as_array();
    ASSERT_EQ(entries.size(), c.count);
    EXPECT_EQ(entries.front().at("action"), "A1004");
    // Newest come first, so for n=7 the list runs from A1004 down to A998, which is 1005 - 7.
    EXPECT_EQ(entries.back().at("action"), ("A" + std::to_string(1005 - c.count)).c_str());
  }
}

TEST(GetAuditLog, WritesEntriesInFileFormWithMarkupEscaped) {
  TempDir tmp;
  audit::Logger log(tmp.path() / "audit.log");
  // No user is set, which comes out as "system", and the empty zone and record fields are left out
  // of the JSON. The timestamp keeps its +01:00 offset.
  log.Log({.timestamp = parseRFC3339("2026-03-01T10:00:00+01:00").value(),
           .ip = "192.0.2.1",
           .action = "WEBHOOK_CREATE",
           .detail = "<ops> & co \u2192 https://example.test/hook"});
  auto response = api::GetAuditLog(&log, requestFrom());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(
      response.body,
      "[{\"timestamp\":\"2026-03-01T10:00:00+01:00\",\"user\":\"system\",\"ip\":\"192.0.2.1\","
      "\"action\":\"WEBHOOK_CREATE\",\"detail\":\"\\u003cops\\u003e \\u0026 co \u2192 "
      "https://example.test/hook\"}]");
}

TEST(GetAuditLog, AnswersAnEmptyListWithoutEntries) {
  TempDir tmp;
  audit::Logger missing(tmp.path() / "none/audit.log");
  fs::path emptyPath = tmp.path() / "empty.log";
  std::ofstream(emptyPath).flush();
  audit::Logger empty(emptyPath);
  // The cast gives all three list elements one type; with a bare nullptr the loop's list type
  // could not be deduced.
  for (audit::Logger* log : {static_cast<audit::Logger*>(nullptr), &missing, &empty}) {
    auto response = api::GetAuditLog(log, requestFrom());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "[]");
  }
}

TEST(GetAuditLog, AnswersServerErrorWhenTheLogCannotBeRead) {
  TempDir tmp;
  audit::Logger log(tmp.path());  // a directory where the file belongs
  auto response = api::GetAuditLog(&log, requestFrom());
  EXPECT_EQ(response.status, 500);
  auto body = boost::json::parse(response.body).as_object();
  EXPECT_EQ(body["error"], "read audit log failed");
  // Only the prefix is compared; the text after it is left open.
  EXPECT_THAT(std::string(body["detail"].as_string()),
              ::testing::StartsWith("reading audit log: "));
  EXPECT_EQ(body.size(), 2u);
}

}  // namespace
}  // namespace quorvane::testing
