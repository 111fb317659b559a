/*
 * Tests when the router agrees to be built, what the health check reports, and what unmatched
 * paths receive. The fixture lets a test write the configuration and replace systemctl by a shell
 * script; start() then brings up the service and call() sends it a request. Unknown API paths get
 * a JSON error, while other unmatched paths fall back to the web page. The last test looks at the
 * JSON helpers alone.
 */
#include <gmock/gmock.h>
#include <boost/json/parse.hpp>

#include "api/common/json_response.hpp"
#include "api_fixture.hpp"

namespace quorvane::testing {
namespace {

using RouterConstruction = ApiFixture;

// The placeholder is compared exactly after trimming, so trailing blanks make no difference, but a
// different case counts as a secret.
TEST_F(RouterConstruction, RefusesAMissingOrPlaceholderSecret) {
  struct Case {
    const char* config;
    bool accepted;
  } cases[] = {
      {"", false},
      {"JWT_SECRET=\n", false},
      {"JWT_SECRET=swapthis\n", false},
      {"JWT_SECRET=swapthis   \n", false},  // trimmed on load, still the placeholder
      {"JWT_SECRET=SwapThis\n", true},
      {"JWT_SECRET=a-real-secret\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    writeConfig(c.config);
    // The file has to be written before openConfig reads it, and the router is built after that.
    openConfig();
    auto built = build();
    EXPECT_EQ(built.has_value(), c.accepted);
    if (!built) {
      EXPECT_EQ(
          built.error().message,
          "JWT_SECRET is missing or set to the insecure default; generate a strong secret in " +
              paths.configFile().string());
    }
  }
}

using HealthEndpoint = ApiFixture;

// The script's output and exit status decide the answer: "active" means running, another printed
// state becomes the message, and silence, as with exit 1, leaves the message out. The first script
// prints "active" just for the arguments "is-active named", so it checks the call as well.
TEST_F(HealthEndpoint, ReportsBindFromTheServiceManager) {
  struct Case {
    const char* script;
    const char* body;
  } cases[] = {
      {"[ \"$1 $2\" = \"is-active named\" ] && echo active",
       R"({"status":"ok","version":"0.1.0","bind":{"name":"named","status":"running"},)"
       R"("audit":{"write_failures":0}})"},
      {"echo inactive; exit 3",
       R"({"status":"ok","version":"0.1.0","bind":{"name":"named","status":"stopped","message":"inactive"},)"
       R"("audit":{"write_failures":0}})"},
      {"echo activating; exit 3",
       R"({"status":"ok","version":"0.1.0","bind":{"name":"named","status":"stopped","message":"activating"},)"
       R"("audit":{"write_failures":0}})"},
      {"exit 1", R"({"status":"ok","version":"0.1.0","bind":{"name":"named","status":"stopped"},)"
                 R"("audit":{"write_failures":0}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    shim("systemctl", c.script);
    start();  // a fresh service: the last status asked is kept for a moment
    auto response = call("GET", "/health");
    // A stopped bind does not change the status code; it shows in the body alone.
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headerValue("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(response.body, c.body);
  }
}

TEST_F(HealthEndpoint, UsesTheConfiguredServiceName) {
  start("JWT_SECRET=x\nBIND_SERVICE=bind9\n");
  // Shimming after start() works because the status is asked for when the request comes. A name
  // other than bind9 exits 3 and would be reported as stopped.
  shim("systemctl", "[ \"$2\" = bind9 ] && echo active || exit 3");
  EXPECT_EQ(call("GET", "/health").body,
            R"({"status":"ok","version":"0.1.0","bind":{"name":"bind9","status":"running"},)"
            R"("audit":{"write_failures":0}})");
}

using WebFallback = ApiFixture;

// /apix merely begins like /api and so is a web path, and /../index.html ends at the index as
// well.
TEST_F(WebFallback, UnmatchedPathsGetTheIndexWithoutCredentials) {
  start();
  for (auto [method, target] : {std::pair{"GET", "/"},
                                {"GET", "/dashboard"},
                                {"GET", "/../index.html"},
                                {"GET", "/apix"}}) {
    SCOPED_TRACE(target);
    auto response = call(method, target);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headerValue("Content-Type"), "text/html; charset=utf-8");
    // A page may not be framed, runs no inline script, and keeps its address to itself.
    EXPECT_EQ(response.headerValue("X-Frame-Options"), "DENY");
    EXPECT_THAT(std::string(response.headerValue("Content-Security-Policy")),
                ::testing::AllOf(::testing::HasSubstr("script-src 'self';"),
                                 ::testing::HasSubstr("frame-ancestors 'none'")));
    EXPECT_EQ(response.headerValue("Referrer-Policy"), "same-origin");
  }
  // An existing asset is served with its own type in place of the index.
  EXPECT_EQ(call("GET", "/favicon.svg").headerValue("Content-Type"), "image/svg+xml");
}

// A known path with an unsupported method is answered 404, not 405, and /api without a trailing
// slash already counts as an API path.
TEST_F(WebFallback, UnknownAPIPathsAnswer404WithTheErrorEnvelope) {
  start();
  for (auto [method, target] : {std::pair{"GET", "/api/v1/nope"},
                                {"PATCH", "/api/v1/zones"},
                                {"GET", "/api/v2/zones"},
                                {"GET", "/api"}}) {
    SCOPED_TRACE(target);
    auto response = call(method, target);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, R"({"code":"NOT_FOUND","error":"not found"})");
  }
}

TEST(JsonAnswers, AdHocObjectsAreSortedAndEscaped) {
  auto response = api::answer(400, api::errResp("bad <input> & more", Error{"why"}, "CODE"));
  EXPECT_EQ(response.body,
            R"({"code":"CODE","detail":"why","error":"bad \u003cinput\u003e \u0026 more"})");
  EXPECT_EQ(api::answerCode(401, "authentication required", "AUTH_REQUIRED").body,
            R"({"code":"AUTH_REQUIRED","error":"authentication required"})");
  EXPECT_EQ(api::answerMessage(200, "done").body, R"({"message":"done"})");
}

}  // namespace
}  // namespace quorvane::testing
