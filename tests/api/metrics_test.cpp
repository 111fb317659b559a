// GET /metrics through the real router: who may scrape, and that the
// service's own work shows up in what is scraped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/jwt.hpp"
#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

using ::testing::HasSubstr;

// Requests are handed to the router in-process with a made-up client address, so the tests can
// pose as any scraper. Settings, zones and records go through the authenticated API of the same
// app, and what those calls did is then read back from the scraped text.
class MetricsEndpoint : public AuthedApiFixture {
 protected:
  // Through serve(), as the server calls it: the global layers count.
  http::Response scrape(std::string client,
                        std::vector<std::pair<std::string, std::string>> headers = {}) {
    http::Request request = http::Request::make("GET", "/metrics", "");
    request.clientAddress = std::move(client);
    for (auto& [name, value] : headers) request.headers.add(name, value);
    return asWritten(app->router().serve(request));
  }

  // listJson is spliced into the body as raw JSON, so it has to be a complete array such as
  // ["::1"].
  void allowScrapers(const std::string& listJson) {
    auto r = authed("PUT", "/api/v1/security/settings",
                    R"({"rate_limit_enabled":true,"metrics_allowed_ips":)" + listJson + "}");
    ASSERT_EQ(r.status, 200) << r.body;
  }
};

TEST_F(MetricsEndpoint, AdmitsCredentialsOrAnAllowedScraperOnly) {
  startAuthed();
  // ForgedLogin is a well-formed login token signed with a different key, so what it tests is the
  // signature check.
  enum class Sends { Nothing, ApiToken, AdminLogin, ForgedLogin };
  struct Case {
    std::string allowList;
    std::string client;
    Sends sends;
    int status;
  };
  auto login = [](std::string_view key) {
    return "Bearer " + *access::signLoginToken("admin", key, Timestamp::nowUTC().instant);
  };
  // With an empty list, credentials alone admit. With a filled one, a listed client needs none, an
  // unlisted client without any gets 403, and a bad login gets 401 rather than 403. The counts
  // checked after the loop depend on these cases, so adding one may change them.
  for (const auto& c : std::vector<Case>{
           {"[]", "192.0.2.10", Sends::Nothing, 401},
           {"[]", "192.0.2.10", Sends::ApiToken, 200},
           {"[]", "192.0.2.10", Sends::AdminLogin, 200},
           {"[]", "192.0.2.10", Sends::ForgedLogin, 401},
           {R"(["192.0.2.0/24"])", "192.0.2.10", Sends::Nothing, 200},
           {R"(["192.0.2.0/24"])", "2001:db8::1", Sends::Nothing, 403},
           {R"(["192.0.2.0/24"])", "198.51.100.7", Sends::ApiToken, 200},
           {R"(["192.0.2.0/24"])", "198.51.100.7", Sends::ForgedLogin, 401},
           {R"(["::1","127.0.0.1"])", "127.0.0.1", Sends::Nothing, 200},
       }) {
    allowScrapers(c.allowList);
    std::vector<std::pair<std::string, std::string>> headers;
    if (c.sends == Sends::ApiToken) headers.emplace_back("X-API-Key", std::string(kTestAPIKey));
    // This key has to be the one the app under test verifies logins with, or the AdminLogin case
    // would get 401.
    if (c.sends == Sends::AdminLogin)
      headers.emplace_back("Authorization", login("test-secret-0123456789"));
    if (c.sends == Sends::ForgedLogin)
      headers.emplace_back("Authorization", login("another-secret-0123456789"));
    auto r = scrape(c.client, headers);
    EXPECT_EQ(r.status, c.status) << c.allowList << " " << c.client << " sends "
                                  << static_cast<int>(c.sends);
    if (r.status == 200)
      EXPECT_EQ(r.headerValue("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  }
  // The last list set holds loopback addresses only, so it is the API key that admits this client.
  auto text = scrape("192.0.2.10", {{"X-API-Key", std::string(kTestAPIKey)}}).body;
  EXPECT_THAT(text, HasSubstr("quorvane_allow_list_refusals_total{list=\"metrics\"} 1\n"));
  // Three cases end in 401: no credentials with an empty list, and the forged login under either
  // list.
  EXPECT_THAT(text,
              HasSubstr("quorvane_http_requests_total{group=\"metrics\",status=\"401\"} 3\n"));
}

TEST_F(MetricsEndpoint, AnAllowListEntryMustBeAnAddressOrNetwork) {
  startAuthed();
  // Three octets without a prefix length are neither an address nor a network, so the setting is
  // refused when it is written.
  auto r = authed("PUT", "/api/v1/security/settings", R"({"metrics_allowed_ips":["10.0.0"]})");
  EXPECT_EQ(r.status, 400) << r.body;
}

TEST_F(MetricsEndpoint, ZoneChangesAreTimedAndCounted) {
  startAuthed();
  ASSERT_EQ(
      authed("POST", "/api/v1/zones", R"({"name":"example.test","nameserver":"ns1.example.net"})")
          .status,
      201);
  ASSERT_EQ(authed("POST", "/api/v1/records",
                   R"({"zone_id":"example.test","name":"www","type":"A","value":"192.0.2.1"})")
                .status,
            201);
  // A record BIND's checker refuses.
  EXPECT_EQ(
      authed("POST", "/api/v1/records",
             R"({"zone_id":"example.test","name":"@","type":"CNAME","value":"x.example.net"})")
          .status,
      400);
  auto text = scrape("192.0.2.10", {{"X-API-Key", std::string(kTestAPIKey)}}).body;
  // The leading newline ties the name to the start of a line, and the trailing one keeps 1 from
  // matching 10.
  EXPECT_THAT(text, HasSubstr("\nquorvane_zones 1\n"));
  EXPECT_THAT(text, HasSubstr("quorvane_zones_uncounted 0\n"));
  // The failure is the CNAME at the zone's apex, where it cannot stand beside the SOA and NS
  // records.
  EXPECT_THAT(text, HasSubstr("quorvane_bind_check_failures_total{check=\"zone\"} 1\n"));
  // Create and record change each went through every phase up to the reload.
  for (std::string phase : {"parse", "render", "check", "commit", "reload"}) {
    // The trailing space is part of the search text, so at + count.size() lands on the first digit
    // and stoi stops at the line's end.
    std::string count =
        "quorvane_zone_change_phase_duration_seconds_count{phase=\"" + phase + "\"} ";
    auto at = text.find(count);
    ASSERT_NE(at, std::string::npos) << phase;
    // Two changes succeeded, so these phases need at least 2, while parse is held to 1. A lower
    // bound leaves room for phases the refused record also went through.
    EXPECT_GE(std::stoi(text.substr(at + count.size())), phase == "parse" ? 1 : 2) << phase;
  }
  ASSERT_EQ(authed("DELETE", "/api/v1/zones/example.test").status, 200);
  // The earlier text is a snapshot, so a new scrape is needed to see both gauges fall to 0 once
  // the zone and its record are gone.
  text = scrape("192.0.2.10", {{"X-API-Key", std::string(kTestAPIKey)}}).body;
  EXPECT_THAT(text, HasSubstr("\nquorvane_zones 0\n"));
  EXPECT_THAT(text, HasSubstr("quorvane_records 0\n"));
}

}  // namespace
}  // namespace quorvane::testing
