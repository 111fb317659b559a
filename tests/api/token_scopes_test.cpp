// Scoped API tokens through the real router: what each scope may reach,
// what reads show it, and that a refused change writes nothing.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <boost/json/array.hpp>
#include <thread>

#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

// Seeds three zones and three records with full credentials, then lets each test make scoped
// tokens and send requests under them. Of the records, the TXT one in example.com falls inside
// kAcme's scope; one A record misses it by name and type, the other by zone as well.
class TokenScopes : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
    // Zones come first because the records below are posted into them.
    for (const char* zone : {"example.com", "other.org", "a.dyn.example.net"})
      createZone(std::string(R"({"name":")") + zone + R"(","nameserver":"ns1.example.net"})");
    for (auto [zone, name, type, value] :
         {std::tuple{"example.com", "www", "A", "192.0.2.1"},
          std::tuple{"example.com", "_acme-challenge", "TXT", "old"},
          std::tuple{"other.org", "www", "A", "192.0.2.2"}}) {
      // The zone's name serves as its zone_id. Doubled braces are fmt's escape for the literal
      // braces of the JSON.
      auto made = authed("POST", "/api/v1/records",
                         fmt::format(R"({{"zone_id":"{}","name":"{}","type":"{}","value":"{}"}})",
                                     zone, name, type, value));
      ASSERT_EQ(made.status, 201) << made.body;
    }
  }

  // A token made through the API; its key.
  std::string tokenWith(const std::string& scope) {
    // The scope is pasted in as raw JSON, so it must be a complete object. Every token made here
    // has the same name, so the table test relies on repeated names being accepted.
    auto made = authed("POST", "/api/v1/admin/tokens", R"({"name":"robot","scope":)" + scope + "}");
    EXPECT_EQ(made.status, 201) << made.body;
    return std::string(object(made)["token"].as_string());
  }

  // Sends a request under the given key in two steps: screen() judges it first, and route() runs
  // only if nothing was refused. Either answer comes back through asWritten(), so callers need not
  // know which step produced it.
  http::Response as(const std::string& key, std::string method, std::string target,
                    std::string body = {}) {
    http::Request request =
        http::Request::make(std::move(method), std::move(target), std::move(body));
    request.clientAddress = "192.0.2.10";
    request.headers.add("X-API-Key", key);
    if (auto refused = app->router().screen(request)) return asWritten(std::move(*refused));
    return asWritten(app->router().route(request));
  }
};

constexpr const char* kAcme =
    R"({"zones":["example.com"],"record_types":["TXT"],"record_names":["_acme-challenge","_acme-challenge.*"],"access":"records"})";
// Covers example.com by its exact name and example.net by what lies below it, with read access
// alone.
constexpr const char* kReader = R"({"zones":["*.example.net","example.com"],"access":"read"})";
constexpr const char* kZoner = R"({"zones":["*.example.net"],"access":"zones"})";

TEST_F(TokenScopes, EachScopeReachesOnlyWhatItCovers) {
  struct Case {
    const char* scope;
    std::string method, target, body;
    int status;
  };
  // The cases run in order against the same zones, so what one changes is there for the next: the
  // records added at the top stay, and a.dyn.example.net is gone after its delete. In the bulk
  // case one record is covered and one is not, and the whole batch must be refused. The last case
  // keeps a scoped token from making itself an unscoped one.
  const Case cases[] = {
      // The ACME robot: its TXT records in its zone, nothing else.
      {kAcme, "POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"_acme-challenge","type":"TXT","value":"t1"})", 201},
      {kAcme, "POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"_acme-challenge.www","type":"TXT","value":"t2"})", 201},
      {kAcme, "POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"_acme-challenge","type":"A","value":"192.0.2.9"})", 403},
      {kAcme, "POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"www2","type":"TXT","value":"x"})", 403},
      {kAcme, "POST", "/api/v1/records",
       R"({"zone_id":"other.org","name":"_acme-challenge","type":"TXT","value":"x"})", 403},
      {kAcme, "POST", "/api/v1/records/bulk",
       R"({"zone_id":"example.com","records":[{"name":"_acme-challenge","type":"TXT","value":"ok"},)"
       R"({"name":"mail","type":"TXT","value":"no"}]})",
       403},
      {kAcme, "PUT", "/api/v1/zones/example.com", R"({"default_ttl":600})", 403},
      {kAcme, "DELETE", "/api/v1/zones/example.com", "", 403},
      {kAcme, "GET", "/api/v1/zones/example.com/export", "", 403},
      {kAcme, "GET", "/api/v1/zones/other.org", "", 403},
      {kAcme, "GET", "/api/v1/admin/tokens", "", 403},
      {kAcme, "GET", "/api/v1/bind/status", "", 403},
      {kAcme, "GET", "/api/v1/zones/example.com", "", 200},
      // A reader reads and changes nothing.
      {kReader, "GET", "/api/v1/zones/example.com/export", "", 200},
      {kReader, "GET", "/api/v1/records?zone=other.org", "", 403},
      {kReader, "POST", "/api/v1/records",
       R"({"zone_id":"example.com","name":"_acme-challenge","type":"TXT","value":"x"})", 403},
      // Zone access below a suffix: zones there, not the suffix itself.
      {kZoner, "POST", "/api/v1/zones",
       R"({"name":"b.dyn.example.net","nameserver":"ns1.example.net"})", 201},
      {kZoner, "POST", "/api/v1/zones", R"({"name":"example.net","nameserver":"ns1.example.net"})",
       403},
      {kZoner, "POST", "/api/v1/admin/import-text",
       R"({"name":"other.org","content":"@ 3600 IN SOA ns1.example.net. h.example.net. 1 2 3 4 5\n@ 3600 IN NS ns1.example.net.\n"})",
       403},
      {kZoner, "DELETE", "/api/v1/zones/a.dyn.example.net", "", 200},
      {kZoner, "DELETE", "/api/v1/zones/example.com", "", 403},
      {kZoner, "POST", "/api/v1/admin/tokens", R"({"name":"escalate"})", 403},
  };
  for (const auto& c : cases) {
    // Taken afresh for each case, since earlier cases may have changed the file for good reason.
    std::string before = readText(zoneFile("example.com"));
    std::string key = tokenWith(c.scope);
    auto got = as(key, c.method, c.target, c.body);
    EXPECT_EQ(got.status, c.status)
        << c.scope << " " << c.method << " " << c.target << " " << got.body;
    // The code tells a scope refusal from any other 403. The file comparison then shows that
    // nothing reached example.com, even from a batch that was partly covered.
    if (c.status == 403) {
      EXPECT_NE(got.body.find(R"("code":"TOKEN_SCOPE")"), std::string::npos) << got.body;
      EXPECT_EQ(readText(zoneFile("example.com")), before) << c.target;
    }
  }
}

// Lists are narrowed to the scope rather than refused: the token gets 200 with the entries it may
// see, here one zone of three and one record.
TEST_F(TokenScopes, ReadsShowOnlyWhatTheScopeCovers) {
  std::string acme = tokenWith(kAcme);
  auto zones = object(as(acme, "GET", "/api/v1/zones"));
  ASSERT_EQ(zones["data"].as_array().size(), 1u);
  EXPECT_EQ(zones["data"].as_array()[0].as_object().at("name").as_string(), "example.com");

  auto records = as(acme, "GET", "/api/v1/records");
  ASSERT_EQ(records.status, 200);
  auto list = json::parse(records.body)->as_array();
  ASSERT_EQ(list.size(), 1u) << records.body;
  EXPECT_EQ(list[0].as_object().at("name").as_string(), "_acme-challenge");

  // The text matches the values of both seeded A records, yet neither is covered, so the search
  // must come back empty instead of hinting that they exist.
  auto searched = json::parse(as(acme, "GET", "/api/v1/records?q=192.0.2").body)->as_array();
  EXPECT_TRUE(searched.empty());

  auto zone = object(as(acme, "GET", "/api/v1/zones/example.com"));
  // The records embedded in a zone are filtered too: www is in this zone but must not be shown.
  EXPECT_EQ(zone["records"].as_array().size(), 1u);
}

TEST_F(TokenScopes, AChangeThroughARecordIDIsCheckedRecordByRecord) {
  std::string acme = tokenWith(kAcme);
  // Looked up with full credentials, because the scoped token cannot see the www record and so
  // could not learn its id.
  auto all = json::parse(authed("GET", "/api/v1/records?zone=example.com").body)->as_array();
  std::string wwwID, acmeID;
  for (const auto& r : all) {
    const auto& o = r.as_object();
    if (o.at("name").as_string() == "www") wwwID = o.at("id").as_string();
    if (o.at("name").as_string() == "_acme-challenge") acmeID = o.at("id").as_string();
  }
  ASSERT_FALSE(wwwID.empty());
  // One snapshot serves both refusals below; it must be compared before the final delete, which
  // does change the file.
  std::string before = readText(zoneFile("example.com"));
  auto refused = as(acme, "DELETE", "/api/v1/records/" + wwwID + "?zone=example.com");
  EXPECT_EQ(refused.status, 403) << refused.body;
  // Renaming its own record onto another name is a change outside the scope too.
  auto moved = as(acme, "PUT", "/api/v1/records/" + acmeID + "?zone=example.com",
                  R"({"zone_id":"example.com","name":"mail","type":"TXT","value":"x"})");
  EXPECT_EQ(moved.status, 403) << moved.body;
  EXPECT_EQ(readText(zoneFile("example.com")), before);
  // The same token and the same id now succeed, so the earlier refusals came from what was asked,
  // and the refused rename left the record in place.
  auto deleted = as(acme, "DELETE", "/api/v1/records/" + acmeID + "?zone=example.com");
  EXPECT_EQ(deleted.status, 200) << deleted.body;
}

TEST_F(TokenScopes, TheListShowsScopeAndExpiryAndTheAuditNamesTheToken) {
  // Posted directly because tokenWith() sends no expiry.
  auto made = authed(
      "POST", "/api/v1/admin/tokens",
      std::string(R"({"name":"acme","expires_at":"2099-01-01T00:00:00Z","scope":)") + kAcme + "}");
  ASSERT_EQ(made.status, 201) << made.body;
  std::string key(object(made)["token"].as_string());
  auto listed = json::parse(authed("GET", "/api/v1/admin/tokens").body)->as_array();
  // The newest token is expected at the end of the list.
  auto info = listed.back().as_object();
  EXPECT_EQ(info["expires_at"].as_string(), "2099-01-01T00:00:00Z");
  EXPECT_EQ(info["scope"].as_object()["access"].as_string(), "records");
  auto added = as(key, "POST", "/api/v1/records",
                  R"({"zone_id":"example.com","name":"_acme-challenge","type":"TXT","value":"z"})");
  ASSERT_EQ(added.status, 201) << added.body;
  auto log = authed("GET", "/api/v1/admin/audit-log");
  // The audit log names the actor as token: followed by the token's name, so acme here stands for
  // the change made with its key.
  EXPECT_NE(log.body.find(R"("user":"token:acme")"), std::string::npos) << log.body;

  // Each body has one thing wrong: a blank inside a zone, an unknown access level, an unknown
  // record type, an expiry that is not a timestamp, and an expiry already past.
  for (const char* bad :
       {R"({"name":"x","scope":{"zones":["a b"],"access":"read"}})",
        R"({"name":"x","scope":{"zones":["a.test"],"access":"root"}})",
        R"({"name":"x","scope":{"zones":["a.test"],"record_types":["XYZ"],"access":"read"}})",
        R"({"name":"x","expires_at":"tomorrow"})",
        R"({"name":"x","expires_at":"2001-01-01T00:00:00Z"})"}) {
    auto refused = authed("POST", "/api/v1/admin/tokens", bad);
    EXPECT_EQ(refused.status, 400) << bad << " " << refused.body;
  }
}

TEST_F(TokenScopes, AnExpiredTokenAnswers401) {
  // Made in the store itself, which returns the key directly, with an expiry one millisecond
  // ahead. No other limit is set, so the refusal cannot come from a scope.
  auto made = tokenStore->Create(
      "soon",
      tokens::TokenLimits{
          std::nullopt, Timestamp{Timestamp::nowUTC().instant + std::chrono::milliseconds(1), {}}});
  ASSERT_TRUE(made);
  // Past the expiry for certain, whatever the machine's speed.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // An expired key counts as a failed credential, hence 401 and not the 403 that a scope refusal
  // gives.
  EXPECT_EQ(as(made->key, "GET", "/api/v1/zones").status, 401);
}

}  // namespace
}  // namespace quorvane::testing
