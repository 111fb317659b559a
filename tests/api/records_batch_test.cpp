// Changes queued behind a change in progress share one step. The test holds
// the zone's lock while the requests queue, one after the other, so each
// case runs as one batch in a known order; each must answer as it would
// have alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "api/common/handler_context.hpp"
#include "records_fixture.hpp"
#include "zones/zone_locks.hpp"

namespace quorvane::testing {
namespace {

using ::testing::HasSubstr;

struct Call {
  std::string method, target, body;
  int status;
  std::string code{};  // the error code the refusal names
};

struct BatchCase {
  std::string label;
  std::vector<RecordData> existing;
  std::vector<Call> calls;
  std::vector<std::string> present;  // "name type value" (or its start) in the file afterwards
  std::vector<std::string> absent;
  std::vector<std::string> audited;  // actions, in order
};

std::string create(std::string_view name, std::string_view type, std::string_view value) {
  return fmt::format(R"({{"zone_id":"example.com","name":"{}","type":"{}","value":"{}"}})", name,
                     type, value);
}

std::string deleteOf(std::string_view name, std::string_view type, std::string_view value,
                     int64_t ttl = 300) {
  return "/api/v1/records/" + zones::recordID(name, type, value, ttl) + "?zone=example.com";
}

class RecordsBatch : public RecordsApi {
 protected:
  // Sends the calls while the zone is locked, each queued before the next
  // is sent, then lets them run as one step.
  std::vector<http::Response> sendQueued(const std::vector<Call>& calls) {
    auto& service = app->handlers().Zones;
    auto held = zones::LockZone("example.com");
    std::vector<std::future<http::Response>> answers;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      answers.push_back(std::async(std::launch::async, [this, call = calls[i]] {
        return send(call.method, call.target, call.body);
      }));
      while (service.queuedChanges("example.com") < i + 1) std::this_thread::yield();
    }
    held.unlock();
    std::vector<http::Response> out;
    for (auto& answer : answers) out.push_back(answer.get());
    return out;
  }

  bool holds(const std::string& wanted) {
    for (const auto& r : recordsOf("example.com"))
      if (fmt::format("{} {} {}", r.Name, r.Type, r.Value).starts_with(wanted)) return true;
    return false;
  }
};

TEST_F(RecordsBatch, QueuedChangesAnswerAsTheyWouldAlone) {
  const std::vector<BatchCase> cases = {
      {.label = "creates land in order, each audited",
       .calls = {{"POST", "/api/v1/records", create("a", "A", "192.0.2.1"), 201},
                 {"POST", "/api/v1/records", create("b", "A", "192.0.2.2"), 201},
                 {"POST", "/api/v1/records", create("c", "TXT", "third"), 201}},
       .present = {"a A 192.0.2.1", "b A 192.0.2.2", "c TXT"},
       .audited = {"CREATE_RECORD", "CREATE_RECORD", "CREATE_RECORD"}},
      {.label = "a second delete of the same record finds nothing",
       .existing = {{.Name = "old", .Type = "A", .Value = "192.0.2.9", .TTL = 300}},
       .calls = {{"DELETE", deleteOf("old", "A", "192.0.2.9"), "", 200},
                 {"DELETE", deleteOf("old", "A", "192.0.2.9"), "", 404, "RECORD_NOT_FOUND"},
                 {"POST", "/api/v1/records", create("new", "A", "192.0.2.8"), 201}},
       .present = {"new A 192.0.2.8"},
       .absent = {"old A 192.0.2.9"},
       .audited = {"DELETE_RECORD", "CREATE_RECORD"}},
      {.label = "a change BIND refuses sinks only itself",
       .existing = {{.Name = "www", .Type = "A", .Value = "192.0.2.1", .TTL = 300}},
       .calls = {{"POST", "/api/v1/records", create("x", "A", "192.0.2.3"), 201},
                 {"POST", "/api/v1/records", create("www", "CNAME", "o.example.net"), 400,
                  "ZONE_REJECTED"},
                 {"POST", "/api/v1/records", create("y", "A", "192.0.2.4"), 201}},
       .present = {"x A 192.0.2.3", "y A 192.0.2.4", "www A 192.0.2.1"},
       .absent = {"www CNAME"},
       .audited = {"CREATE_RECORD", "CREATE_RECORD"}},
      {.label = "a later change sees an earlier one",
       .calls = {{"POST", "/api/v1/records", create("m", "A", "192.0.2.5"), 201},
                 {"DELETE", deleteOf("m", "A", "192.0.2.5", 3600), "", 200}},
       .absent = {"m A 192.0.2.5"},
       .audited = {"CREATE_RECORD", "DELETE_RECORD"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(zoneFile("example.com").parent_path());
    std::vector<RecordData> existing = c.existing;
    for (auto& record : existing) record.TTL = 300;
    makeZone("example.com", existing);
    std::size_t auditedBefore = auditEntries().size();

    auto answers = sendQueued(c.calls);
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(answers[i].status, c.calls[i].status) << i << ": " << answers[i].body;
      if (!c.calls[i].code.empty())
        EXPECT_THAT(answers[i].body, HasSubstr("\"" + c.calls[i].code + "\"")) << i;
    }
    for (const auto& wanted : c.present) EXPECT_TRUE(holds(wanted)) << wanted;
    for (const auto& unwanted : c.absent) EXPECT_FALSE(holds(unwanted)) << unwanted;
    auto entries = auditEntries();  // newest first
    std::vector<std::string> actions;
    for (std::size_t i = entries.size() - auditedBefore; i-- > 0;)
      actions.push_back(entries[i].action);
    EXPECT_EQ(actions, c.audited);
    EXPECT_EQ(checkzoneProblems("example.com"), "");
  }
}

}  // namespace
}  // namespace quorvane::testing
