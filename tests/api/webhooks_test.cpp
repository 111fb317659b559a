/*
 * Checks the webhook admin endpoints, the test ping and the dispatch of change events. The fixture
 * wires the handlers into a router of its own, with a real store and audit log on the fixture's
 * paths. Deliveries go over HTTP to a receiver on the loopback interface, whose answer is chosen
 * by the request path, so a webhook's URL decides whether delivery to it succeeds. Dispatch runs
 * in the background, so a test must wait for the store to be idle before it reads what the
 * receiver got.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/admin/webhook_handlers.hpp"
#include "api/common/audit_step.hpp"
#include "api_fixture.hpp"
#include "core/json.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"
#include "unit/observe/webhook_receiver.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Answers by path: "/status/503" with 503, anything else 200.
std::optional<Reply> byPath(const ReceivedRequest& request) {
  // The prefix "/status/" is 8 characters long, so "/status/503" leaves "503" for stoi. A rest
  // that does not start with a number would make stoi throw.
  if (request.target.starts_with("/status/"))
    return Reply{.status = std::stoi(request.target.substr(8))};
  return Reply{};
}

// The webhook routes as the route table wires them, behind a stand-in for
// authentication that records the acting user.
class WebhookEndpoints : public ApiFixture {
 protected:
  // The base comes first because the store and the log are opened on its paths. If the store
  // cannot be opened, the fatal assertion ends SetUp and the test body does not run.
  void SetUp() override {
    ApiFixture::SetUp();
    auto opened = webhooks::Store::Open(paths.webhooksFile());
    ASSERT_TRUE(opened) << opened.error().message;
    store = std::move(*opened);
    auditLog = std::make_unique<audit::Logger>(paths.auditLog());
    auto v1 = router.group("/api/v1", {[](http::Request& q) -> std::optional<http::Response> {
                             // Returning nullopt lets the request go on to its handler; a response
                             // returned here would be the answer instead.
                             q.context.auditUser = "admin";
                             q.context.auditIP = q.clientAddress;
                             return std::nullopt;
                           }});
    // A plain pointer for the lambdas to copy; auditLog keeps ownership and must outlive the
    // requests. Only create and delete are given it. The store is looked up through this at each
    // call instead, so no route may be called after TearDown has reset it.
    audit::Logger* log = auditLog.get();
    v1.get("/admin/webhooks", [this](http::Request& q) { return api::ListWebhooks(*store, q); });
    v1.post("/admin/webhooks",
            [this, log](http::Request& q) { return api::CreateWebhook(*store, log, q); });
    v1.del("/admin/webhooks/:id",
           [this, log](http::Request& q) { return api::DeleteWebhook(*store, log, q); });
    v1.post("/admin/webhooks/:id/test",
            [this](http::Request& q) { return api::TestWebhook(*store, q); });
  }

  // The store goes before the base cleans up and before the receiver is destroyed. Left to the
  // destructors, the receiver would go first, as the last declared member, while the store could
  // still be delivering to it.
  void TearDown() override {
    store.reset();
    ApiFixture::TearDown();
  }

  http::Response send(std::string method, std::string target, std::string body = {}) {
    http::Request request =
        http::Request::make(std::move(method), std::move(target), std::move(body));
    // Set by hand because no connection is involved; the group's first step copies it into
    // auditIP.
    request.clientAddress = "192.0.2.10";
    return asWritten(router.route(request));
  }

  std::string createdID(const std::string& body) {
    auto response = send("POST", "/api/v1/admin/webhooks", body);
    // A non-fatal check, because gtest's ASSERT macros work only in functions returning void.
    // After a failure the helper goes on, and a body that is not JSON gives an empty ID.
    EXPECT_EQ(response.status, 201) << response.body;
    auto parsed = json::parse(response.body);
    return parsed ? std::string(parsed->as_object().at("id").as_string()) : "";
  }

  // Gives at most 100 entries, newest first, which is why the tests look at entries[0] for the
  // latest action.
  std::vector<audit::Entry> auditEntries() {
    auto entries = auditLog->Tail(100);
    EXPECT_TRUE(entries);
    return entries ? *entries : std::vector<audit::Entry>{};
  }

  http::Router router;
  std::unique_ptr<webhooks::Store> store;
  std::unique_ptr<audit::Logger> auditLog;
  LoopbackReceiver receiver{byPath};
};

TEST_F(WebhookEndpoints, CreateListAndDeleteWithAuditAndMaskedSecrets) {
  std::string url = receiver.url("/ops");
  auto created = send(
      "POST", "/api/v1/admin/webhooks",
      R"({"name":"ops","url":")" + url + R"(","secret":"s3cr3t","events":["record.created"]})");
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.headerValue("Content-Type"), "application/json; charset=utf-8");
  // The pattern covers the whole body, so it also proves that the secret is not echoed in any
  // form. The listing below does have the field, but as "***".
  EXPECT_THAT(created.body,
              MatchesRegex(R"(\{"id":"[0-9a-f]{16}","name":"ops","url":")" + url +
                           R"(","events":\["record.created"\],"created_at":"[-0-9T:.]+Z"\})"));
  std::string id(json::parse(created.body)->as_object().at("id").as_string());
  auto entries = auditEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "WEBHOOK_CREATE");
  EXPECT_EQ(entries[0].user, "admin");
  EXPECT_EQ(entries[0].detail, "ops \u2192 " + url);

  auto listed = send("GET", "/api/v1/admin/webhooks");
  EXPECT_EQ(listed.status, 200);
  auto array = json::parse(listed.body)->as_array();
  ASSERT_EQ(array.size(), 1u);
  EXPECT_EQ(array[0].as_object().at("secret").as_string(), "***");

  auto deleted = send("DELETE", "/api/v1/admin/webhooks/" + id);
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body, R"({"message":"webhook deleted"})");
  // The entry for a delete holds the webhook's ID, where the one for its creation holds name and
  // URL.
  entries = auditEntries();
  EXPECT_EQ(entries[0].action, "WEBHOOK_DELETE");
  EXPECT_EQ(entries[0].detail, id);
  EXPECT_EQ(send("GET", "/api/v1/admin/webhooks").body, "[]");

  auto again = send("DELETE", "/api/v1/admin/webhooks/" + id);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(again.body, R"({"error":"webhook not found"})");
  // Still the create and the first delete: the refused second delete leaves no entry.
  EXPECT_EQ(auditEntries().size(), 2u);
}

TEST_F(WebhookEndpoints, CredentialsInTheURLAreMaskedWhereverTheWebhookIsShown) {
  std::string url = receiver.url("/ops");
  std::string withCredentials =
      "http://deliver:pa55word@" + url.substr(std::string("http://").size());
  std::string masked = "http://***@" + url.substr(std::string("http://").size());
  auto created = send("POST", "/api/v1/admin/webhooks",
                      R"({"name":"ops","url":")" + withCredentials + R"("})");
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(json::parse(created.body)->as_object().at("url").as_string(), masked);
  EXPECT_EQ(auditEntries().front().detail, "ops \u2192 " + masked);
  auto listed = json::parse(send("GET", "/api/v1/admin/webhooks").body)->as_array();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].as_object().at("url").as_string(), masked);
  // A user name without a password is masked as well, while path and query stay. A URL without a
  // user part comes back unchanged.
  EXPECT_EQ(webhooks::maskedURL("https://token@example.com/x?y=1"),
            "https://***@example.com/x?y=1");
  EXPECT_EQ(webhooks::maskedURL("https://example.com/x"), "https://example.com/x");
}

TEST_F(WebhookEndpoints, CreateRefusesBadBodiesAndNonHttpURLs) {
  // Fields of the wrong type, such as a string for events or a number for secret, get the same
  // answer as missing ones. The bodies are raw strings, so the \r\n in one of them reaches the
  // JSON parser as an escape and becomes real control characters only in the parsed URL. The
  // leading space shows that URLs are refused, not trimmed.
  struct Case {
    const char* body;
    const char* answer;
  } cases[] = {
      {"not json", R"({"error":"name and url are required"})"},
      {"{}", R"({"error":"name and url are required"})"},
      {R"({"name":"x"})", R"({"error":"name and url are required"})"},
      {R"({"name":"","url":"http://127.0.0.1/"})", R"({"error":"name and url are required"})"},
      {R"({"name":"x","url":"http://127.0.0.1/","events":"record.created"})",
       R"({"error":"name and url are required"})"},
      {R"({"name":"x","url":"http://127.0.0.1/","secret":5})",
       R"({"error":"name and url are required"})"},
      {R"({"name":"x","url":"file:///etc/shadow"})",
       R"({"error":"url must be an http or https URL"})"},
      {R"({"name":"x","url":"gopher://127.0.0.1:25/_x"})",
       R"({"error":"url must be an http or https URL"})"},
      // Parsed as a URL: nothing that could smuggle a second header line or
      // be read two ways.
      {R"({"name":"x","url":"http://127.0.0.1/a b"})",
       R"({"error":"url must not contain white space or control characters"})"},
      {R"({"name":"x","url":"http://127.0.0.1/\r\nX-Evil: 1"})",
       R"({"error":"url must not contain white space or control characters"})"},
      {R"({"name":"x","url":" http://127.0.0.1/"})",
       R"({"error":"url must not contain white space or control characters"})"},
      {R"({"name":"x","url":"http:///no-host"})", R"({"error":"url must name a host"})"},
      {R"({"name":"x","url":"http:no-slashes"})", R"({"error":"url must name a host"})"},
  };
  for (const auto& c : cases) {
    auto response = send("POST", "/api/v1/admin/webhooks", c.body);
    EXPECT_EQ(response.status, 400) << c.body;
    EXPECT_EQ(response.body, c.answer) << c.body;
  }
  // Checked once after the whole table, so a single refused body that was stored or audited would
  // fail here.
  EXPECT_EQ(send("GET", "/api/v1/admin/webhooks").body, "[]");
  EXPECT_THAT(auditEntries(), IsEmpty());
}

TEST_F(WebhookEndpoints, CreateAnswers500WhenTheListCannotBeWritten) {
  // A regular file takes the place of the service directory, so the list cannot be written. SetUp
  // has already opened the store, so the failure falls on the create and not on the opening.
  std::filesystem::create_directories(paths.serviceDir.parent_path());
  std::ofstream(paths.serviceDir) << "in the way";
  auto response =
      send("POST", "/api/v1/admin/webhooks", R"({"name":"x","url":"http://127.0.0.1/"})");
  EXPECT_EQ(response.status, 500);
  auto error = json::parse(response.body)->as_object().at("error").as_string();
  EXPECT_THAT(std::string(error), StartsWith("failed to create webhook: "));
  EXPECT_EQ(send("GET", "/api/v1/admin/webhooks").body, "[]") << "nothing unwritten is in force";
}

TEST_F(WebhookEndpoints, ADeleteThatCannotBeWrittenKeepsTheWebhookAndSaysSo) {
  // Has to come before the file is replaced, while the list can still be written; the rename below
  // also needs the file to exist.
  std::string id = createdID(R"({"name":"kept","url":"http://127.0.0.1/"})");
  // A directory in the file's place: the replacing rename fails.
  std::filesystem::rename(paths.webhooksFile(), paths.webhooksFile().string() + ".aside");
  std::filesystem::create_directory(paths.webhooksFile());

  auto response = send("DELETE", "/api/v1/admin/webhooks/" + id);
  EXPECT_EQ(response.status, 500);
  auto body = json::parse(response.body)->as_object();
  EXPECT_EQ(body.at("error").as_string(), "failed to delete webhook");
  EXPECT_THAT(std::string(body.at("detail").as_string()),
              ::testing::HasSubstr(paths.webhooksFile().string()));
  // The webhook must stay in force in memory, matching the list on disk that could not be changed.
  EXPECT_THAT(send("GET", "/api/v1/admin/webhooks").body, ::testing::HasSubstr(id));
  auto entries = auditEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].action, "WEBHOOK_CREATE") << "the failed delete is not audited";
}

TEST_F(WebhookEndpoints, TestPingAnswersByOutcomeAndIsNotAudited) {
  std::filesystem::create_directories(paths.serviceDir);
  auto ok = createdID(R"({"name":"ok","url":")" + receiver.url("/fine") + R"("})");
  auto failing = createdID(R"({"name":"down","url":")" + receiver.url("/status/503") + R"("})");
  // Counted after both creates, which are audited, so that an entry added by a ping would show as
  // a difference.
  size_t audited = auditEntries().size();
  // A remote that answers 503 is reported as 502 with the remote's status in the text, which sets
  // it apart from an unknown ID, a 404.
  struct Case {
    std::string id;
    int status;
    std::string body;
  } cases[] = {
      {ok, 200, R"({"message":"test ping delivered"})"},
      {failing, 502, R"({"error":"remote returned 503"})"},
      {"0123456789abcdef", 404, R"({"error":"webhook not found"})"},
  };
  for (const auto& c : cases) {
    auto response = send("POST", "/api/v1/admin/webhooks/" + c.id + "/test");
    EXPECT_EQ(response.status, c.status) << c.id;
    EXPECT_EQ(response.body, c.body) << c.id;
  }
  // One request for each webhook that exists: the failing one is not tried again, and the unknown
  // ID sends nothing.
  EXPECT_EQ(receiver.requests().size(), 2u);
  EXPECT_EQ(auditEntries().size(), audited);
}

TEST_F(WebhookEndpoints, TestPingNamesTheURLOfATransportFailure) {
  std::filesystem::create_directories(paths.serviceDir);
  // The receiver takes a free port and is destroyed when the lambda returns, so the number belongs
  // to a port where nothing is expected to listen any more.
  unsigned short closedPort = [] {
    LoopbackReceiver gone;
    return gone.port();
  }();
  std::string url = "http://127.0.0.1:" + std::to_string(closedPort) + "/down";
  auto id = createdID(R"({"name":"down","url":")" + url + R"("})");
  auto response = send("POST", "/api/v1/admin/webhooks/" + id + "/test");
  EXPECT_EQ(response.status, 502);
  auto error = json::parse(response.body)->as_object().at("error").as_string();
  // Only the start is compared, because the rest is the text of the connection error.
  EXPECT_THAT(std::string(error), StartsWith("Post \"" + url + "\": "));
}

TEST_F(WebhookEndpoints, DispatchStepNamesTheActingUser) {
  // Names no events and so receives both kinds dispatched below.
  createdID(R"({"name":"all","url":")" + receiver.url("/all") + R"("})");
  http::Request byToken =
      http::Request::make("DELETE", "/api/v1/records/1a2b3c4d?zone=example.com");
  byToken.context.auditUser = "token:ci";
  api::dispatchChange(store.get(), api::actorOf(byToken), "record.deleted", "example.com",
                      webhooks::RecordPayload{{"www", "A", "192.0.2.1", 300}, "1a2b3c4d", ""});
  // No user is set on this request, so actorOf falls back to "anonymous", as the second expected
  // body shows.
  http::Request unnamed = http::Request::make("POST", "/api/v1/zones");
  api::dispatchChange(store.get(), api::actorOf(unnamed), "zone.created", "example.org");
  // Without a store the call does nothing, and "ignored.example" must not turn up among the
  // bodies.
  api::dispatchChange(nullptr, api::actorOf(unnamed), "zone.created", "ignored.example");
  // Without this wait the receiver could be read before both deliveries have arrived.
  store->waitIdle();

  std::vector<std::string> bodies;
  for (auto& call : receiver.requests()) {
    auto event = json::parse(call.body)->as_object();
    // The timestamp differs from run to run. Boost.JSON's erase moves the last member into the
    // gap, so the order of keys expected below is the one after the erase.
    event.erase("timestamp");
    bodies.push_back(json::serialize(event));
  }
  // The two deliveries may arrive in either order; sorted as text, "record.deleted" comes before
  // "zone.created".
  std::sort(bodies.begin(), bodies.end());
  EXPECT_THAT(
      bodies,
      ElementsAre(
          R"({"event":"record.deleted","zone":"example.com","record":{"id":"1a2b3c4d","name":"www","ttl":300,"type":"A","value":"192.0.2.1","zone":""},"actor":"token:ci"})",
          R"({"event":"zone.created","zone":"example.org","actor":"anonymous"})"));
}

}  // namespace
}  // namespace quorvane::testing
