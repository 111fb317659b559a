#pragma once
// HTTP/1.1 over plain TCP or TLS, serving one Router. I/O runs on a small
// pool; every request is handled on a thread of its own, so blocking
// handlers and long streams never hold up other connections.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "http/router.hpp"

namespace quorvane::http {

// How long a client may take to send a request's headers, the first one or
// the next one on a kept-alive connection.
inline constexpr std::chrono::seconds kHeaderTimeout{30};

struct TlsFiles {
  std::string certFile;  // PEM certificate chain
  std::string keyFile;   // PEM private key
};

class Server {
 public:
  // Binds and starts serving; errors name the address ("listen tcp :8084: bind: ...").
  // A host name listens on its first IPv4 address when it has one.
  static Result<std::unique_ptr<Server>> start(
      const Router& router, std::string_view listenAddr, std::optional<TlsFiles> tls = std::nullopt,
      std::chrono::milliseconds headerTimeout = kHeaderTimeout);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  unsigned short port() const;
  // Stops accepting and ends the I/O threads; handlers in flight finish on their own.
  void stop();
  // Blocks until stop() or a fatal accept error.
  Result<void> wait();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Request limits at the transport.
inline constexpr unsigned long long kMaxBodyBytes = 64ull << 20;

}  // namespace quorvane::http
