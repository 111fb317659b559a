// What the server does at its limits: bodies that stall or are too large,
// too many connections, and more requests than handler threads.

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/server.hpp"
#include "unit/http/raw_client.hpp"

namespace quorvane::http {
namespace {

using namespace std::chrono_literals;
using test_client::RawClient;
namespace bhttp = boost::beast::http;

// Port 0 lets the system pick a free port, which tests read back through port(). A failed start is
// recorded with EXPECT, which does not end the calling test, and null is returned, so callers
// check the pointer with ASSERT_TRUE before using it.
std::unique_ptr<Server> startServer(const Router& router, ServerLimits limits) {
  auto started = Server::start(router, "127.0.0.1:0", std::nullopt, limits);
  EXPECT_TRUE(started) << started.error().message;
  return started ? std::move(*started) : nullptr;
}

// A client on its own loopback address, so per-client limits see it apart.
class ClientAt : public RawClient {
 public:
  ClientAt(const char* address, unsigned short port) : RawClient(address, port) {}
};

// Linux lists one entry per live thread under /proc/self/task. Skipping names that start with a
// dot leaves out "." and "..", so the count is threads only; it is 0 when the directory cannot be
// opened.
int threadCount() {
  int count = 0;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(tasks))
      if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
  }
  return count;
}

TEST(ServerLimitsTest, StalledRequestsAreClosedAtTheirDeadlines) {
  Router router;
  router.post("/echo", [](Request& r) { return Response::bytes(200, "text/plain", r.body); });
  ServerLimits limits;
  // The two deadlines are set apart because the stalled requests below stop in different phases:
  // the first never ends its headers, the second sends 5 of its 10 announced body bytes.
  limits.headerTimeout = 200ms;
  limits.bodyTimeout = 300ms;
  auto server = startServer(router, limits);
  ASSERT_TRUE(server);

  // Headers that never finish, a body that stops after its first bytes: both
  // connections are closed without an answer instead of waiting forever.
  for (const char* stalled :
       {"POST /echo HTTP/1.1\r\nHost: x\r\n",
        "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nfirst"}) {
    SCOPED_TRACE(stalled);
    RawClient client(server->port());
    client.send(stalled);
    // An empty string means the server closed without writing even an error status.
    EXPECT_EQ(client.readToClose(), "");
  }

  // A body that trickles in within its deadline is read whole.
  RawClient slow(server->port());
  slow.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nfirst");
  // The pause splits the body into two arrivals but stays well under the 300 ms body deadline.
  // "first" and "-half" are 5 bytes each, which together make up the announced 10.
  std::this_thread::sleep_for(100ms);
  slow.send("-half");
  auto reply = slow.read();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "first-half");
}

TEST(ServerLimitsTest, RoutesWithSmallBodyLimitsRefuseLargerBodiesWith413) {
  Router router;
  router.post("/open/login", [](Request& r) { return Response::bytes(200, "text/plain", r.body); });
  router.post("/api/upload", [](Request& r) { return Response::bytes(200, "text/plain", r.body); });
  // The limit goes by path prefix, so it covers /open/login and leaves /api/upload alone. Paths
  // without a route have their own limit, set on the next line.
  router.limitBodies("/open/", 16);
  router.limitUnroutedBodies(16);
  auto server = startServer(router, {});
  ASSERT_TRUE(server);

  // The cases sit on both sides of the limit: 16 bytes pass and 17 are refused. The chunked
  // request announces no length, and its chunk size 20 is hexadecimal, so 32 bytes arrive against
  // a limit of 16. The same 17 bytes that /nowhere refuses are echoed by /api/upload.
  struct Case {
    const char* request;
    int status;
    const char* bodyHas;
  } cases[] = {
      {"POST /open/login HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n0123456789abcdef", 200,
       "0123456789abcdef"},
      {"POST /open/login HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n0123456789abcdefg", 413,
       "\"detail\":\"request bodies are limited to 16 bytes\""},
      // Announced, never sent: refused at once, nothing reserved.
      {"POST /open/login HTTP/1.1\r\nHost: x\r\nContent-Length: 60000000\r\n\r\n", 413,
       "\"error\":\"request body too large\""},
      {"POST /open/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "20\r\n0123456789abcdef0123456789abcdef\r\n0\r\n\r\n",
       413, "limited to 16 bytes"},
      {"POST /nowhere HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n0123456789abcdefg", 413,
       "limited to 16 bytes"},
      {"POST /api/upload HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n0123456789abcdefg", 200,
       "0123456789abcdefg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    // Each case gets its own connection, so whatever a refused request leaves behind cannot affect
    // the next one.
    RawClient client(server->port());
    client.send(c.request);
    auto reply = client.read();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body.find(c.bodyHas), std::string::npos) << reply.body;
  }
}

TEST(ServerLimitsTest, ConnectionsAreCappedPerClientAndOverall) {
  Router router;
  router.get("/hello", [](Request&) { return Response::bytes(200, "text/plain", "hello"); });
  ServerLimits limits;
  limits.maxConnectionsPerClient = 2;
  limits.maxConnections = 3;
  auto server = startServer(router, limits);
  ASSERT_TRUE(server);
  auto port = server->port();

  // Kept-alive connections hold their places while they stay open.
  std::vector<std::unique_ptr<RawClient>> held;
  for (const char* address : {"127.0.0.1", "127.0.0.1", "127.0.0.2"}) {
    // The vector keeps the clients alive past the loop; a client destroyed here would give up its
    // place before the refusals are tested.
    held.push_back(std::make_unique<ClientAt>(address, port));
    EXPECT_EQ(held.back()->request("GET", "/hello").status, 200) << address;
  }
  struct Case {
    const char* address;
    int status;
    const char* code;
  } refused[] = {
      {"127.0.0.1", 429, "TOO_MANY_CONNECTIONS"},  // its own cap
      {"127.0.0.3", 503, "SERVER_BUSY"},           // the overall cap
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.address);
    ClientAt client(c.address, port);
    auto reply = client.request("GET", "/hello");
    EXPECT_EQ(reply.status, c.status);
    EXPECT_NE(reply.body.find(c.code), std::string::npos) << reply.body;
    EXPECT_EQ(reply.headers[bhttp::field::retry_after], "1");
  }
  // A closed connection frees its place.
  held.pop_back();
  held.pop_back();
  // The server notices a closed socket in its own time, so the new client retries, pausing 10 ms
  // up to 200 times, instead of expecting a place at once.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (ClientAt("127.0.0.3", port).request("GET", "/hello").status == 200) return;
    std::this_thread::sleep_for(10ms);
  }
  ADD_FAILURE() << "the freed place was never given to a new client";
}

TEST(ServerLimitsTest, AFullHandlerPoolAnswers503AndExpressRoutesStillAnswer) {
  std::promise<void> release;
  auto released = release.get_future().share();
  std::latch running(4);
  Router router;
  // The shared future is captured by value, so several handlers can wait on the one release. Each
  // blocks its pool thread until the test lets go.
  router.get("/slow", [released, &running](Request&) {
    running.count_down();
    released.wait();
    return Response::bytes(200, "text/plain", "slow");
  });
  router.get("/health", [](Request&) { return Response::bytes(200, "text/plain", "ok"); });
  router.markExpress("GET", "/health");
  ServerLimits limits;
  limits.handlerThreads = 4;
  limits.handlerQueue = 2;
  // All 300 clients connect from the same host, so the per-client cap is raised well above that;
  // otherwise some would be turned away with 429 before reaching the handler pool.
  limits.maxConnectionsPerClient = 1000;
  auto server = startServer(router, limits);
  ASSERT_TRUE(server);
  // Counted after the start, so threads the server has already started are part of the baseline.
  const int threadsBefore = threadCount();

  // 300 requests in flight at once: 4 run, 2 wait, the rest are told to retry.
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 300; ++i) {
    clients.push_back(std::make_unique<RawClient>(server->port()));
    clients.back()->send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  running.wait();
  EXPECT_LE(threadCount(), threadsBefore) << "a thread was started per request";
  EXPECT_EQ(RawClient(server->port()).request("GET", "/health").body, "ok");

  // The release has to come before the reads: a request held in /slow has no answer until its
  // handler goes on, and reading it first would block the test.
  release.set_value();
  std::map<int, int> statuses;
  for (auto& client : clients) {
    auto reply = client->read();
    ++statuses[reply.status];
    if (reply.status == 503) {
      EXPECT_EQ(reply.headers[bhttp::field::retry_after], "1");
    }
  }
  // Four running and two queued requests make 6 answers with 200, and the remaining 300 - 6 = 294
  // get 503. Comparing the whole map also rules out any other status.
  EXPECT_EQ(statuses, (std::map<int, int>{{200, 6}, {503, 294}}));
}

}  // namespace
}  // namespace quorvane::http
