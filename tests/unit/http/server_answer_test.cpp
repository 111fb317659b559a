// How the server finishes an answer: what a failing stream does to the
// connection, when held objects are let go, and which reads have time limits.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "http/server.hpp"
#include "unit/http/raw_client.hpp"

namespace quorvane::http {
namespace {

using namespace std::chrono_literals;
using test_client::RawClient;

// Shared with the handler: released reports whether the client already had
// the whole answer when the held object was let go. The deleter waits for
// that (at most a generous while), so a release before the write shows up
// as false instead of a hang.
struct ReleaseProbe {
  std::promise<void> clientHasAnswer;
  std::shared_future<void> answered = clientHasAnswer.get_future().share();
  std::promise<bool> released;

  std::shared_ptr<void> heldObject(std::shared_ptr<ReleaseProbe> self) {
    return std::shared_ptr<int>(new int(0), [self](int* p) {
      delete p;
      self->released.set_value(self->answered.wait_for(20s) == std::future_status::ready);
    });
  }
};

std::unique_ptr<Server> startServer(const Router& router,
                                    std::chrono::milliseconds headerTimeout = kHeaderTimeout) {
  ServerLimits limits;
  limits.headerTimeout = headerTimeout;
  auto started = Server::start(router, "127.0.0.1:0", std::nullopt, limits);
  EXPECT_TRUE(started) << started.error().message;
  return started ? std::move(*started) : nullptr;
}

TEST(ServerAnswerTest, HeldObjectsAreReleasedOnlyAfterTheAnswerIsWritten) {
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "stream" : "body");
    auto probe = std::make_shared<ReleaseProbe>();
    Router router;
    router.get("/held", [&](Request&) {
      Response response = streamed ? Response::eventStream([](StreamWriter& out) {
        out.write("data: one\n\n");
        out.write("data: two\n\n");
      })
                                   : Response::bytes(200, "text/plain", "answer");
      response.heldUntilWritten.push_back(probe->heldObject(probe));
      return response;
    });
    router.get("/next", [](Request&) { return Response::bytes(200, "text/plain", "next"); });
    auto server = startServer(router);
    ASSERT_TRUE(server);
    RawClient client(server->port());
    auto reply = client.request("GET", "/held");
    EXPECT_EQ(reply.body, streamed ? "data: one\n\ndata: two\n\n" : "answer");
    probe->clientHasAnswer.set_value();
    EXPECT_TRUE(probe->released.get_future().get());
    // A kept-alive connection goes on once the held objects are gone.
    if (!streamed) {
      EXPECT_EQ(client.request("GET", "/next").body, "next");
    }
  }
}

TEST(ServerAnswerTest, AFailingStreamIsReportedAndEndsOnlyItsConnection) {
  auto probe = std::make_shared<ReleaseProbe>();
  probe->clientHasAnswer.set_value();
  Router router;
  router.get("/events", [&](Request&) {
    Response response = Response::eventStream([](StreamWriter& out) {
      out.write("data: one\n\n");
      throw std::runtime_error("producer broke");
    });
    response.heldUntilWritten.push_back(probe->heldObject(probe));
    return response;
  });
  router.get("/hello", [](Request&) { return Response::bytes(200, "text/plain", "hello"); });
  auto server = startServer(router);
  ASSERT_TRUE(server);

  ::testing::internal::CaptureStderr();
  RawClient client(server->port());
  client.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
  // The connection closes without the last chunk, so the client sees a cut answer.
  std::string received = client.readToClose();
  std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(received.find("data: one\n\n"), std::string::npos) << received;
  EXPECT_FALSE(received.ends_with("0\r\n\r\n")) << received;
  EXPECT_NE(report.find("[Recovery] "), std::string::npos) << report;
  EXPECT_NE(report.find(" response writer failed: producer broke\n"), std::string::npos) << report;
  EXPECT_TRUE(probe->released.get_future().get());
  EXPECT_EQ(RawClient(server->port()).request("GET", "/hello").body, "hello");
}

TEST(ServerAnswerTest, ABodyHasItsOwnLongerDeadline) {
  Router router;
  router.post("/echo", [](Request& r) { return Response::bytes(200, "text/plain", r.body); });
  const auto headerTimeout = 200ms;
  auto server = startServer(router, headerTimeout);
  ASSERT_TRUE(server);

  // Headers that never finish: the connection is closed without an answer.
  RawClient stalled(server->port());
  stalled.send("POST /echo HTTP/1.1\r\nHost: x\r\n");
  EXPECT_EQ(stalled.readToClose(), "");

  // A body that trickles in for longer than the header limit, but within its
  // own deadline, is read whole.
  RawClient slow(server->port());
  slow.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nfirst");
  std::this_thread::sleep_for(headerTimeout * 5);
  slow.send("-half");
  auto reply = slow.read();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "first-half");
}

}  // namespace
}  // namespace quorvane::http
