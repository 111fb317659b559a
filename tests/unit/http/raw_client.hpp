/*
 * Opens a TCP connection from a loopback address and exchanges requests or raw bytes with a
 * server, blocking on each step. read() may take in bytes beyond its reply; they wait in a buffer
 * that the next read() or readToClose() uses up first. Connecting, sending and read() throw on a
 * network error, while readToClose() takes any error as the end.
 */
#pragma once
// A blocking HTTP/1.1 client on a plain socket, for talking to a real Server.

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <string>
#include <string_view>

namespace quorvane::http::test_client {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = net::ip::tcp;

struct Reply {
  int status = 0;
  std::string body;
  bhttp::fields headers;
};

class RawClient {
 public:
  explicit RawClient(unsigned short port) : RawClient("127.0.0.1", port) {}
  // Connects from the given loopback address (any of 127.0.0.0/8).
  RawClient(const char* from, unsigned short port) : socket_(io_) {
    socket_.open(tcp::v4());
    // Binding before the connect fixes the source address the server sees; port 0 leaves the
    // source port to the system.
    socket_.bind(tcp::endpoint(net::ip::make_address(from), 0));
    socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  }
  void send(std::string_view bytes) { net::write(socket_, net::buffer(bytes)); }
  Reply request(std::string method, std::string target, std::string body = {}) {
    bhttp::request<bhttp::string_body> req(bhttp::string_to_verb(method), target, 11);
    req.set(bhttp::field::host, "localhost");
    req.body() = std::move(body);
    // Derives the length header from the body, so the body has to be in place first.
    req.prepare_payload();
    bhttp::write(socket_, req);
    return read();
  }
  Reply read() {
    bhttp::response<bhttp::string_body> res;
    bhttp::read(socket_, buffer_, res);
    return {static_cast<int>(res.result_int()), res.body(), res.base()};
  }
  // Everything the server sends until it closes the connection.
  std::string readToClose() {
    std::string received(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    buffer_.consume(buffer_.size());
    char chunk[4096];
    beast::error_code ec;
    while (!ec) received.append(chunk, socket_.read_some(net::buffer(chunk), ec));
    return received;
  }
  tcp::socket& socket() { return socket_; }

 private:
  // Declared before the socket, which is built on it and must be destroyed first.
  net::io_context io_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
};

}  // namespace quorvane::http::test_client
