// The router's two steps: header guards on the headers alone, the rest once
// the body is in, and the recheck guards of a running stream.

#include <gtest/gtest.h>

#include "http/router.hpp"

namespace quorvane::http {
namespace {

struct Counted {
  int runs = 0;
  bool refuse = false;
  Guard guard() {
    return [this](Request&) -> std::optional<Response> {
      ++runs;
      if (refuse) return Response::empty(401);
      return std::nullopt;
    };
  }
};

TEST(RouterScreenTest, HeaderGuardsRunOnceWhetherScreenedOrNot) {
  Counted header, body, recheck;
  Router router;
  router.add(
      "POST", "/x", [](Request&) { return Response::empty(204); },
      GuardChain{
          .headers = {header.guard()}, .body = {body.guard()}, .recheck = {recheck.guard()}});

  auto screened = Request::make("POST", "/x");
  EXPECT_FALSE(router.screen(screened));
  EXPECT_EQ(router.serve(screened).status, 204);
  EXPECT_EQ(header.runs, 1);
  EXPECT_EQ(body.runs, 1);

  // Straight to route(), as a test or an internal caller does: all guards run.
  auto direct = Request::make("POST", "/x");
  EXPECT_EQ(router.route(direct).status, 204);
  EXPECT_EQ(header.runs, 2);
  EXPECT_EQ(body.runs, 2);
  EXPECT_EQ(recheck.runs, 0);

  header.refuse = true;
  auto refused = Request::make("POST", "/x");
  auto answer = router.screen(refused);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 401);
  EXPECT_EQ(answer->headerValue("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(body.runs, 2);
}

TEST(RouterScreenTest, StillAdmittedRunsOnlyTheRecheckGuards) {
  Counted header, recheck;
  Router router;
  router.add(
      "GET", "/feed", [](Request&) { return Response::empty(200); },
      GuardChain{.headers = {header.guard()}, .body = {}, .recheck = {recheck.guard()}});
  router.get("/plain", [](Request&) { return Response::empty(200); });

  auto feed = Request::make("GET", "/feed");
  EXPECT_TRUE(router.stillAdmitted(feed));
  recheck.refuse = true;
  EXPECT_FALSE(router.stillAdmitted(feed));
  EXPECT_EQ(header.runs, 0);
  // Nothing to recheck: a route without recheck guards, or no route at all.
  for (const char* path : {"/plain", "/nowhere"})
    EXPECT_TRUE(router.stillAdmitted(Request::make("GET", path))) << path;
}

}  // namespace
}  // namespace quorvane::http
