// What the server decides before it reads a body: header guards refuse
// without taking the body, bodies in flight share one budget, and a stream
// ends once its recheck guards no longer let it through.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "http/server.hpp"
#include "unit/http/raw_client.hpp"

namespace quorvane::http {
namespace {

using namespace std::chrono_literals;
using test_client::RawClient;

std::unique_ptr<Server> startServer(const Router& router, ServerLimits limits = {}) {
  auto started = Server::start(router, "127.0.0.1:0", std::nullopt, limits);
  EXPECT_TRUE(started) << started.error().message;
  return started ? std::move(*started) : nullptr;
}

Guard refuseWith(int status) {
  return [status](Request&) -> std::optional<Response> {
    return Response::bytes(status, "application/json", R"({"error":"no"})");
  };
}

Response bodySize(Request& request) {
  return Response::bytes(200, "text/plain", std::to_string(request.body.size()));
}

// Everything until the server closes, or nothing when it does not within a
// generous hang guard (the socket is then shut from here).
std::optional<std::string> untilClosed(RawClient& client) {
  auto read = std::async(std::launch::async, [&] { return client.readToClose(); });
  if (read.wait_for(60s) == std::future_status::ready) return read.get();
  boost::system::error_code ec;
  client.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  read.wait();
  return std::nullopt;
}

TEST(ServerScreenTest, HeaderGuardsRefuseBeforeTheBodyIsSent) {
  std::atomic<int> handled{0};
  Router router;
  router.add(
      "POST", "/locked",
      [&](Request& r) {
        ++handled;
        return bodySize(r);
      },
      GuardChain{.headers = {refuseWith(401)}, .body = {}, .recheck = {}});
  router.post("/open", bodySize);
  auto server = startServer(router);
  ASSERT_TRUE(server);

  // 60 MB announced and never sent: the answer comes anyway, and the
  // connection is closed after it.
  RawClient client(server->port());
  client.send("POST /locked HTTP/1.1\r\nHost: x\r\nContent-Length: 60000000\r\n\r\n");
  auto reply = client.read();
  EXPECT_EQ(reply.status, 401);
  EXPECT_EQ(reply.body, R"({"error":"no"})");
  EXPECT_EQ(reply.headers[boost::beast::http::field::connection], "close");
  EXPECT_EQ(untilClosed(client), "");
  EXPECT_EQ(handled, 0);

  // A route without header guards still reads its body.
  RawClient open(server->port());
  EXPECT_EQ(open.request("POST", "/open", "abc").body, "3");
}

TEST(ServerScreenTest, BodiesInFlightShareOneBudget) {
  Router router;
  router.post("/upload", bodySize);
  ServerLimits limits;
  limits.maxBodyBytesInFlight = 1u << 20;
  auto server = startServer(router, limits);
  ASSERT_TRUE(server);
  const std::string large(800u << 10, 'x');
  auto announce = [&](std::string_view extra) {
    return "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(large.size()) +
           "\r\n" + std::string(extra) + "\r\n";
  };

  // The first body holds most of the budget while it is on its way; the
  // 100 answer shows its headers were taken.
  RawClient holder(server->port());
  holder.send(announce("Expect: 100-continue\r\n"));
  EXPECT_EQ(holder.read().status, 100);

  struct Case {
    const char* name;
    std::string request;
  };
  const std::vector<Case> refused = {
      {"announced", announce("") + large},
      {"arriving in chunks",
       "POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
           fmt::format("{:x}\r\n", large.size()) + large + "\r\n0\r\n\r\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    RawClient client(server->port());
    client.send(c.request);
    auto reply = client.read();
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.headers[boost::beast::http::field::retry_after], "1");
    EXPECT_NE(reply.body.find(R"("code":"SERVER_BUSY")"), std::string::npos) << reply.body;
  }

  // Once the first body is done with, its share is free again.
  holder.send(large);
  EXPECT_EQ(holder.read().body, std::to_string(large.size()));
  RawClient next(server->port());
  next.send(announce("Connection: close\r\n") + large);
  EXPECT_EQ(next.read().body, std::to_string(large.size()));
}

TEST(ServerScreenTest, AStreamEndsOnceItsRecheckFails) {
  std::atomic<bool> valid{true};
  Router router;
  Guard stillValid = [&](Request&) -> std::optional<Response> {
    if (valid) return std::nullopt;
    return Response::empty(401);
  };
  router.add(
      "GET", "/feed",
      [](Request&) {
        return Response::eventStream([](StreamWriter& out) {
          out.write("data: hello\n\n");
          while (!out.clientGone()) std::this_thread::sleep_for(20ms);
        });
      },
      GuardChain{.headers = {}, .body = {}, .recheck = {stillValid}});
  auto server = startServer(router);
  ASSERT_TRUE(server);

  RawClient client(server->port());
  client.send("GET /feed HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string seen;
  char chunk[1024];
  while (seen.find("hello") == std::string::npos)
    seen.append(chunk, client.socket().read_some(boost::asio::buffer(chunk)));
  valid = false;
  auto rest = untilClosed(client);
  ASSERT_TRUE(rest) << "the stream outlived its credentials";
  // Cut off, not finished: the client must not take it for a complete answer.
  EXPECT_EQ(rest->find("0\r\n\r\n"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::http
