/*
 * Runs real servers on loopback ports and checks what they put on the wire, mostly through raw
 * sockets so that malformed and half-finished exchanges can be sent. The fixture starts a server
 * with a few shared routes before each of its tests. Some tests add a route to the fixture's
 * router after that start and expect it to be answered. The proxy, listening and TLS tests start
 * their own servers, because they need other limits, addresses or certificates. Where a handler
 * blocks, the test has to release it or hang up before it waits for the outcome.
 */
#include "http/server.hpp"

#include "http/listen_address.hpp"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <latch>
#include <optional>
#include <vector>

#include "unit/http/raw_client.hpp"

namespace quorvane::http {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

using test_client::RawClient;

class ServerTest : public ::testing::Test {
 protected:
  // /hello returns the address the server takes the client to have, and /echo returns the body, so
  // a test can tell from the reply what the server understood.
  void SetUp() override {
    router.get("/hello", [](Request& r) {
      return Response::bytes(200, "text/plain", "hello " + r.clientAddress);
    });
    router.post("/echo", [](Request& r) { return Response::bytes(200, "text/plain", r.body); });
    router.get("/bad-header", [](Request&) {
      Response response = Response::bytes(200, "text/plain", "ok");
      // Written out as it stands, this value would end its own line and start a Set-Cookie header.
      // X-Fine is added after it to show that a rejected header does not take later ones with it.
      response.header("X-Split", "a\r\nSet-Cookie: evil=1");
      response.header("X-Fine", "yes");
      return response;
    });
    auto started = Server::start(router, "127.0.0.1:0");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so tests can use the server
    // without checking it.
    ASSERT_TRUE(started) << started.error().message;
    server = std::move(*started);
  }
  // Declared before the server and therefore destroyed after it, so the routes outlive the server
  // that was started with them.
  Router router;
  std::unique_ptr<Server> server;
};

TEST_F(ServerTest, KeepsTheConnectionAliveAcrossRequests) {
  RawClient client(server->port());
  auto first = client.request("GET", "/hello");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "hello 127.0.0.1");
  // This goes out on the same socket, so it succeeds only if the first answer was framed correctly
  // and the connection was left open.
  auto second = client.request("POST", "/echo", "payload");
  EXPECT_EQ(second.body, "payload");
}

TEST_F(ServerTest, ABlockingHandlerDoesNotHoldUpOthers) {
  std::promise<void> release;
  auto released = release.get_future().share();
  router.get("/slow", [released](Request&) {
    released.wait();
    return Response::bytes(200, "text/plain", "slow");
  });
  // The request blocks until its answer arrives, so it runs on another thread. The check that
  // follows is an EXPECT, so a failure there still reaches the release; leaving early would hang
  // in the destructor of this future.
  auto slow = std::async(std::launch::async,
                         [this] { return RawClient(server->port()).request("GET", "/slow"); });
  // Answered while /slow still waits on its handler thread.
  EXPECT_EQ(RawClient(server->port()).request("GET", "/hello").status, 200);
  release.set_value();
  EXPECT_EQ(slow.get().body, "slow");
}

TEST_F(ServerTest, OversizedBodyGets413WithTheEnvelope) {
  RawClient client(server->port());
  // 70,000,000 bytes are announced and none are sent, so the refusal has to come from the header
  // alone.
  client.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 70000000\r\n\r\n");
  auto reply = client.read();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.headers[bhttp::field::content_type], "application/json; charset=utf-8");
  EXPECT_NE(reply.body.find("\"error\":\"request body too large\""), std::string::npos);
}

TEST_F(ServerTest, MalformedRequestsGet400AndTheServerGoesOn) {
  // The three inputs break different things: a request line without target and version, an
  // unsupported HTTP version, and a header line without a colon. Each must get a 400 and not just
  // a closed socket.
  for (const char* junk :
       {"GARBAGE\r\n\r\n", "GET /x HTTP/9.9\r\n\r\n", "GET /x HTTP/1.1\r\nBad Header\r\n\r\n"}) {
    SCOPED_TRACE(junk);
    RawClient client(server->port());
    client.send(junk);
    EXPECT_EQ(client.read().status, 400);
  }
  // A fresh connection shows that the bad input harmed no more than its own connection.
  EXPECT_EQ(RawClient(server->port()).request("GET", "/hello").status, 200);
}

TEST_F(ServerTest, HeaderValuesWithLineBreaksAreNeverWritten) {
  auto reply = RawClient(server->port()).request("GET", "/bad-header");
  EXPECT_EQ(reply.status, 200);
  // The header is dropped whole, not cut at the line break: neither X-Split nor the line smuggled
  // in behind it may appear.
  EXPECT_EQ(reply.headers.count("X-Split"), 0u);
  EXPECT_EQ(reply.headers.count("Set-Cookie"), 0u);
  EXPECT_EQ(reply.headers["X-Fine"], "yes");
}

TEST_F(ServerTest, StreamsFlushEachEventAndSeeTheClientLeave) {
  std::promise<bool> sawCancel;
  std::latch firstSent(1);
  router.get("/events", [&](Request& r) {
    // The stream function runs after this handler has returned, so it captures its own copy of the
    // cancel handle and does not reach back into the request.
    auto cancel = r.cancel;
    return Response::eventStream([&, cancel](StreamWriter& out) {
      out.write("data: one\n\n");
      firstSent.count_down();
      // Wait for the client to hang up; the cancel signal must fire.
      sawCancel.set_value(cancel->waitFor(std::chrono::seconds(20)) && !out.write("data: two\n\n"));
    });
  });
  {
    // The inner scope ends the client's life, and closing its socket is the hang-up the stream
    // waits for. With the client still open, the wait would run its full 20 seconds and report
    // false.
    RawClient client(server->port());
    client.send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string received;
    char buffer[512];
    // A read may return the headers without the event, or only part of it, so the pieces are
    // collected until the event is complete. It arrives while the stream function is still
    // running, which shows that it was flushed.
    while (received.find("data: one\n\n") == std::string::npos) {
      size_t n = client.socket().read_some(net::buffer(buffer));
      received.append(buffer, n);
    }
    EXPECT_NE(received.find("Content-Type: text/event-stream"), std::string::npos);
    firstSent.wait();
  }
  // True needs both halves: the cancel signal came within 20 seconds, and the write after it was
  // refused.
  EXPECT_TRUE(sawCancel.get_future().get());
}

TEST_F(ServerTest, AnAbortedStreamIsCutOffWithoutTheFinalChunk) {
  router.get("/archive", [](Request&) {
    Response response;
    response.header("Content-Type", "application/gzip");
    response.stream = [](StreamWriter& out) {
      out.write("first part");
      // After the abort a write reports false, and its text must not reach the client, which the
      // check for "never sent" confirms.
      out.abort();
      EXPECT_FALSE(out.write("never sent"));
    };
    return response;
  });
  // The counterpart that ends normally. Its final chunk shows that the missing one in /archive
  // comes from the abort.
  router.get("/whole", [](Request&) {
    Response response;
    response.stream = [](StreamWriter& out) { out.write("all of it"); };
    return response;
  });
  RawClient cut(server->port());
  cut.send("GET /archive HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string received = cut.readToClose();
  EXPECT_NE(received.find("first part"), std::string::npos) << received;
  EXPECT_EQ(received.find("never sent"), std::string::npos);
  // A chunked body ends with a chunk of size zero. Leaving it out is how a client learns that the
  // transfer broke off.
  EXPECT_FALSE(received.ends_with("0\r\n\r\n")) << "no terminating chunk: " << received;

  // A client reading it as HTTP sees an incomplete transfer.
  RawClient reader(server->port());
  reader.send("GET /archive HTTP/1.1\r\nHost: x\r\n\r\n");
  bhttp::response<bhttp::string_body> res;
  beast::flat_buffer buffer;
  beast::error_code ec;
  bhttp::read(reader.socket(), buffer, res, ec);
  // Beast reports partial_message when the connection ends before the message is complete.
  EXPECT_EQ(ec, bhttp::error::partial_message);

  RawClient whole(server->port());
  whole.send("GET /whole HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(whole.readToClose().ends_with("0\r\n\r\n"));
}

TEST(ServerProxyTest, TrustedProxiesAreNotHeldToThePerClientCap) {
  Router router;
  router.get("/ip", [](Request& r) { return Response::bytes(200, "text/plain", r.clientAddress); });
  router.trustProxies([](std::string_view address) { return address == "127.0.0.1"; });
  ServerLimits limits;
  limits.maxConnectionsPerClient = 1;
  auto started = Server::start(router, "127.0.0.1:0", std::nullopt, limits);
  ASSERT_TRUE(started) << started.error().message;
  auto& server = **started;

  std::vector<std::unique_ptr<RawClient>> viaProxy;
  for (int i = 0; i < 3; ++i) {
    viaProxy.push_back(std::make_unique<RawClient>("127.0.0.1", server.port()));
    viaProxy.back()->send("GET /ip HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 203.0.113." +
                          std::to_string(i + 1) + "\r\n\r\n");
    auto reply = viaProxy.back()->read();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "203.0.113." + std::to_string(i + 1));
  }

  RawClient first("127.0.0.2", server.port());
  first.send("GET /ip HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 203.0.113.9\r\n\r\n");
  auto direct = first.read();
  EXPECT_EQ(direct.body, "127.0.0.2") << "an untrusted peer's header is ignored";
  RawClient second("127.0.0.2", server.port());
  second.send("GET /ip HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(second.read().status, 429);
}

TEST(ServerListenTest, ReportsAnAddressInUse) {
  Router router;
  auto first = Server::start(router, "127.0.0.1:0");
  ASSERT_TRUE(first);
  // The first server still holds the port it was given, so asking for that exact port must fail.
  std::string addr = "127.0.0.1:" + std::to_string((*first)->port());
  auto second = Server::start(router, addr);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "listen tcp " + addr + ": bind: address already in use");
  EXPECT_FALSE(Server::start(router, "no-port"));
}

TEST(ServerListenTest, AHostNameListensOnItsFirstIPv4Address) {
  using Endpoint = tcp::endpoint;
  auto at = [](const char* address) { return Endpoint(net::ip::make_address(address), 8084); };
  struct Case {
    std::vector<Endpoint> resolved;
    std::optional<Endpoint> chosen;
  } cases[] = {
      {{at("::1"), at("127.0.0.1")}, at("127.0.0.1")},
      {{at("::1"), at("10.0.0.2"), at("127.0.0.1")}, at("10.0.0.2")},
      {{at("2001:db8::1"), at("::1")}, at("2001:db8::1")},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(listenEndpointOf(c.resolved), c.chosen);

  Router router;
  router.get("/hello", [](Request&) { return Response::bytes(200, "text/plain", "hi"); });
  auto server = Server::start(router, "localhost:0");
  ASSERT_TRUE(server) << server.error().message;
  EXPECT_EQ(RawClient((*server)->port()).request("GET", "/hello").body, "hi");
}

TEST(ServerTlsTest, ServesOverTlsWithPemFiles) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  auto dir = std::filesystem::temp_directory_path() / ("tls-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string cert = (dir / "server.crt").string(), key = (dir / "server.key").string();
  // Makes a self-signed certificate; -nodes leaves the key unencrypted, so it loads without a
  // passphrase. The output is discarded, which leaves the exit status as the only sign of failure.
  std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " + key +
      " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  Router router;
  router.get("/hello", [](Request&) { return Response::bytes(200, "text/plain", "secure"); });
  std::string missingCert = (dir / "nope.crt").string();
  auto missing = Server::start(router, "127.0.0.1:0", TlsFiles{missingCert, key});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "open " + missingCert + ": no such file or directory");
  // The certificate is passed as its own key. It loads as a certificate, so the error must come
  // from the key step. Only the start of the message is compared, as the rest is left open.
  auto notPem = Server::start(router, "127.0.0.1:0", TlsFiles{cert, cert});
  ASSERT_FALSE(notPem);
  EXPECT_EQ(notPem.error().message.rfind("tls: loading key " + cert + ": ", 0), 0u)
      << notPem.error().message;

  auto server = Server::start(router, "127.0.0.1:0", TlsFiles{cert, key});
  ASSERT_TRUE(server) << server.error().message;

  net::io_context io;
  net::ssl::context context(net::ssl::context::tls_client);
  // The self-signed certificate serves as its own trust root. With verify_peer set, the handshake
  // throws if the server presents a certificate that does not verify against it.
  context.load_verify_file(cert);
  context.set_verify_mode(net::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(io, context);
  beast::get_lowest_layer(stream).connect(
      tcp::endpoint(net::ip::make_address("127.0.0.1"), (*server)->port()));
  stream.handshake(net::ssl::stream_base::client);
  bhttp::request<bhttp::empty_body> req(bhttp::verb::get, "/hello", 11);
  req.set(bhttp::field::host, "localhost");
  bhttp::write(stream, req);
  beast::flat_buffer buffer;
  bhttp::response<bhttp::string_body> res;
  bhttp::read(stream, buffer, res);
  EXPECT_EQ(res.result_int(), 200u);
  EXPECT_EQ(res.body(), "secure");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvane::http
