/*
 * Exercises routing and request parsing without a network: requests are built in memory and handed
 * to the router. The fixture registers overlapping routes whose handlers echo their tag and
 * parameters, so the body of a response tells which route ran and what it captured. Further tests
 * cover the decoding of path and query, the client address and the form a target takes in the
 * access log.
 */
#include "http/router.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvane::http {
namespace {

// The body is the tag followed by the parameters, for example "get id=a b" for
// /api/v1/zones/a%20b.
Handler handler(std::string tag) {
  return [tag](Request& r) {
    std::string body = tag;
    for (const auto& [k, v] : r.params) body += " " + k + "=" + v;
    return Response::bytes(200, "text/plain", body);
  };
}

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    router.get("/health", handler("health"));
    router.get("/api/v1/zones", handler("list"));
    router.post("/api/v1/zones", handler("create"));
    router.get("/api/v1/zones/:id", handler("get"));
    router.get("/api/v1/zones/:id/export", handler("export"));
    router.post("/api/v1/records/bulk", handler("bulk"));
    router.add("PUT", "/api/v1/records/:id", handler("update"));
    router.setFallback(handler("fallback"));
  }
  // Uses route() directly; the tests of a throwing handler and of the nosniff header go through
  // serve() instead.
  Response call(std::string method, std::string target) {
    Request request = Request::make(std::move(method), std::move(target));
    return router.route(request);
  }
  Router router;
};

// Matching must split the raw path before decoding it. The segment a%2Fb then stays whole and
// arrives as id=a/b; decoded first, it would become the two segments of zones/a/b, match no route
// and end in the fallback.
TEST_F(RouterTest, RoutesByMethodAndPath) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;
  } cases[] = {
      {"GET", "/health", 200, "health"},
      {"GET", "/api/v1/zones", 200, "list"},
      {"POST", "/api/v1/zones", 200, "create"},
      {"GET", "/api/v1/zones/example.com", 200, "get id=example.com"},
      {"GET", "/api/v1/zones/a%20b", 200, "get id=a b"},
      {"GET", "/api/v1/zones/a%2Fb", 200, "get id=a/b"},
      {"GET", "/api/v1/zones/x/export", 200, "export id=x"},
      {"POST", "/api/v1/records/bulk", 200, "bulk"},
      // A literal of one method does not shadow a parameter of another.
      {"PUT", "/api/v1/records/bulk", 200, "update id=bulk"},
      // Never 405: other methods fall through to the fallback.
      {"PATCH", "/api/v1/zones", 200, "fallback"},
      {"DELETE", "/health", 200, "fallback"},
      {"GET", "/api/v1/nope", 200, "fallback"},
      {"GET", "/api/v1/zones/a/b/c", 200, "fallback"},
      // Absolute-form targets route by their path.
      {"GET", "http://localhost:8084/api/v1/zones", 200, "list"},
      {"GET", "http://h/api/v1/zones/a%2Fb/export?x=1", 200, "export id=a/b"},
      {"PUT", "https://h/api/v1/records/7", 200, "update id=7"},
      {"GET", "http://h", 200, "fallback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    auto response = call(c.method, c.target);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.body, c.body);
  }
}

// GET gets 301 but POST gets 307, which obliges the client to repeat the method and body; after a
// 301 a client may switch to GET. The query is carried over, while the scheme and host of an
// absolute target are dropped.
TEST_F(RouterTest, TrailingSlashRedirects) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* location;
  } cases[] = {
      {"GET", "/api/v1/zones/", 301, "/api/v1/zones"},
      {"POST", "/api/v1/zones/", 307, "/api/v1/zones"},
      {"GET", "/api/v1/zones/?q=ex&page=2", 301, "/api/v1/zones?q=ex&page=2"},
      {"GET", "/api/v1/zones/x/export/", 301, "/api/v1/zones/x/export"},
      {"GET", "http://h/api/v1/zones/?q=1", 301, "/api/v1/zones?q=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto response = call(c.method, c.target);
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.headerValue("Location"), c.location);
  }
  // Only a route of the same method redirects.
  EXPECT_EQ(call("PATCH", "/api/v1/zones/").body, "fallback");
}

TEST_F(RouterTest, GuardsRunInOrderAndCanStopTheChain) {
  std::vector<std::string> seen;
  router.add("GET", "/guarded", handler("inner"),
             {[&](Request&) -> std::optional<Response> {
                seen.push_back("first");
                return std::nullopt;
              },
              [&](Request& r) -> std::optional<Response> {
                seen.push_back("second");
                if (r.headers.get("X-Stop") == "yes") return Response::empty(401);
                return std::nullopt;
              }});
  EXPECT_EQ(call("GET", "/guarded").body, "inner");
  Request stopped = Request::make("GET", "/guarded");
  stopped.headers.add("x-stop", "yes");
  EXPECT_EQ(router.route(stopped).status, 401);
  // Two guards for each of two requests: the second guard also ran for the stopped one, as it is
  // the guard that refuses it. It looked up X-Stop and found x-stop, so header names ignore case.
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "first", "second"}));
}

TEST_F(RouterTest, GroupsPrefixPathsAndShareGuards) {
  int guardRuns = 0;
  auto group = router.group("/grp", {[&](Request&) -> std::optional<Response> {
                              ++guardRuns;
                              return std::nullopt;
                            }});
  group.get("/a", handler("a"));
  group.del("/b/:x", handler("b"));
  EXPECT_EQ(call("GET", "/grp/a").body, "a");
  EXPECT_EQ(call("DELETE", "/grp/b/1").body, "b x=1");
  EXPECT_EQ(guardRuns, 2);
}

// The exception text must not reach the client, and the request to /health shows that a failing
// handler leaves the router usable.
TEST_F(RouterTest, FailureGuardAnswersEmpty500AndKeepsServing) {
  router.get("/boom", [](Request&) -> Response { throw std::runtime_error("kaboom"); });
  Request request = Request::make("GET", "/boom");
  auto response = router.serve(request);
  EXPECT_EQ(response.status, 500);
  EXPECT_TRUE(response.body.empty());
  Request next = Request::make("GET", "/health");
  EXPECT_EQ(router.serve(next).body, "health");
}

TEST(RequestTest, DecodesPathAndQuery) {
  auto request =
      Request::make("GET", "/api/v1/records?zone=ex%41mple.com&q=a+b&empty=&zone=second");
  EXPECT_EQ(request.path, "/api/v1/records");
  // The first of two zone values wins. %41 decodes to A and a plus sign to a space, while rawQuery
  // keeps the text as sent.
  EXPECT_EQ(request.queryValue("zone"), "exAmple.com");
  EXPECT_EQ(request.queryValue("q"), "a b");
  EXPECT_TRUE(request.hasQuery("empty"));
  EXPECT_FALSE(request.hasQuery("missing"));
  EXPECT_EQ(request.rawQuery, "zone=ex%41mple.com&q=a+b&empty=&zone=second");
}

// A bad escape in a name or value drops that pair alone: from a=%ZZ&b=1 only b remains. In
// flag&empty=&&=v, a name without an equals sign gets an empty value, the empty piece between the
// ampersands is skipped, and =v yields an empty name. A pair splits at its first equals sign, so
// x=a=b has the value a=b.
TEST(RequestTest, ReadsTheQueryLenientlyKeepingTheGoodPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* target;
    Pairs query;
  } cases[] = {
      {"/api/v1/records?zone=x&q=a|b", {{"zone", "x"}, {"q", "a|b"}}},
      {"/r?a=%ZZ&b=1", {{"b", "1"}}},
      {"/r?a=1&b=%4&c=%", {{"a", "1"}}},
      {"/r?%zz=1&c=3", {{"c", "3"}}},
      {"/r?q=a+b%2Bc%26d&x=a=b", {{"q", "a b+c&d"}, {"x", "a=b"}}},
      {"/r?flag&empty=&&=v", {{"flag", ""}, {"empty", ""}, {"", "v"}}},
      {"/r?q=[1]{2}^\"<>`", {{"q", "[1]{2}^\"<>`"}}},
      {"/r?", {}},
      {"/r", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto request = Request::make("GET", c.target);
    EXPECT_EQ(request.query, c.query);
  }
  // The path is decoded on its own; a bad escape there keeps the raw text.
  EXPECT_EQ(Request::make("GET", "/a%20b|c?q=%ZZ").path, "/a b|c");
  // One bad escape leaves the whole path undecoded, and the query is still read.
  EXPECT_EQ(Request::make("GET", "/a%ZZb?x=1").path, "/a%ZZb");
  EXPECT_EQ(Request::make("GET", "/a%ZZb?x=1").queryValue("x"), "1");
}

// A target with an http or https scheme, in either case, loses its host, which ends at the first
// slash or question mark; with no path after it the result is a lone slash. The result stays
// undecoded, so a%2Fb survives for the router to match.
TEST(RequestTest, AbsoluteFormTargetsUseTheirPath) {
  struct Case {
    const char* target;
    const char* rawPath;
  } cases[] = {
      {"/api/v1/zones?x=1", "/api/v1/zones"},
      {"http://host/api/v1/zones", "/api/v1/zones"},
      {"HTTPS://host:8084/api/v1/zones/a%2Fb?q=1", "/api/v1/zones/a%2Fb"},
      {"http://user@host", "/"},
      {"http://host?q=1", "/"},
      {"*", "*"},
      {"nonsense/path", "nonsense/path"},
  };
  for (const auto& c : cases) EXPECT_EQ(targetPath(c.target), c.rawPath) << c.target;
  auto request = Request::make("GET", "http://localhost:8084/api/v1/records?zone=ex%41mple.com");
  EXPECT_EQ(request.path, "/api/v1/records");
  EXPECT_EQ(request.rawQuery, "zone=ex%41mple.com");
  EXPECT_EQ(request.queryValue("zone"), "exAmple.com");
}

// A bare IPv6 address has no port to strip: the last group of 2001:db8::1 must not be taken for
// one.
TEST(ClientAddressTest, StripsThePort) {
  struct Case {
    const char* peer;
    const char* address;
  } cases[] = {
      {"127.0.0.1:5555", "127.0.0.1"},     {"[::1]:5555", "::1"},
      {"[2001:db8::1]:80", "2001:db8::1"}, {"10.0.0.1", "10.0.0.1"},
      {"2001:db8::1", "2001:db8::1"},
  };
  for (const auto& c : cases) EXPECT_EQ(clientAddressOf(c.peer), c.address) << c.peer;
}

// Values may be secrets, such as the token here, so the log keeps the names alone. The equals sign
// stays, which tells a bare flag from a name that had a value.
TEST(AccessLogTest, WritesQueryNamesWithoutTheirValues) {
  struct Case {
    const char* target;
    const char* logged;
  } cases[] = {
      {"/api/v1/records", "/api/v1/records"},
      {"/api/v1/records?zone=example.com&token=s3cret", "/api/v1/records?zone=&token="},
      {"/x?flag&n=5", "/x?flag&n="},
      {"/x?", "/x?"},
      {"/x?a=1&&b=", "/x?a=&&b="},
  };
  for (const auto& c : cases) EXPECT_EQ(loggedTarget(c.target), c.logged) << c.target;
}

// One path has a route and the other ends in the fallback; both answers need the header.
TEST_F(RouterTest, EveryAnswerForbidsContentSniffing) {
  for (const char* path : {"/health", "/no-such-path"}) {
    auto request = Request::make("GET", path);
    auto response = router.serve(request);
    EXPECT_EQ(response.headerValue("X-Content-Type-Options"), "nosniff") << path;
  }
}

}  // namespace
}  // namespace quorvane::http
