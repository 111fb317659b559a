#pragma once
// HTTP/1.1 over plain TCP or TLS, serving one Router. I/O runs on a small
// pool; handlers run on a bounded pool of their own and streams on another,
// so blocking handlers and long streams never hold up the I/O or each other.

#include <chrono>
#include <cstddef>
#include <cstdint>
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
// Request limits at the transport.
inline constexpr unsigned long long kMaxBodyBytes = 64ull << 20;

struct TlsFiles {
  std::string certFile;  // PEM certificate chain
  std::string keyFile;   // PEM private key
};

// Handler threads for this machine: handlers mostly wait, on BIND's tools
// and on a zone's change in progress (a queued change holds its thread until
// its step answers), so many per core, enough for a burst of writes to one
// zone to share one step, within bounds.
std::size_t defaultHandlerThreads();

struct ServerLimits {
  std::chrono::milliseconds headerTimeout{kHeaderTimeout};
  // A body must arrive within bodyTimeout plus its size at minBodyRate, so a
  // large upload over a slow link is fine and a stalled one is cut off.
  std::chrono::milliseconds bodyTimeout{std::chrono::seconds(30)};
  std::uint64_t minBodyRate = 256u << 10;  // bytes per second
  // Writing one answer, or one chunk of a stream, to a client that reads.
  std::chrono::milliseconds writeTimeout{std::chrono::seconds(60)};
  std::uint64_t maxBodyBytes = kMaxBodyBytes;  // routes may set less
  // All bodies held at once, announced or arriving; past it 503.
  std::uint64_t maxBodyBytesInFlight = 256ull << 20;
  std::size_t maxConnections = 1000;
  std::size_t maxConnectionsPerClient = 64;  // per IPv4 address or IPv6 /64
  std::size_t handlerThreads = defaultHandlerThreads();
  std::size_t handlerQueue = 64;   // requests waiting for a handler thread
  std::size_t streamThreads = 16;  // streams running at once
};

class Server {
 public:
  // Binds and starts serving; errors name the address ("listen tcp :8084: bind: ...").
  // A host name listens on its first IPv4 address when it has one.
  static Result<std::unique_ptr<Server>> start(const Router& router, std::string_view listenAddr,
                                               std::optional<TlsFiles> tls = std::nullopt,
                                               ServerLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  unsigned short port() const;
  // Stops accepting, ends the I/O threads and tells running streams their
  // clients are gone; the destructor waits for handlers in flight.
  void stop();
  // Blocks until stop() or a fatal accept error.
  Result<void> wait();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::http
