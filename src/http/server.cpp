/*
 * Opens the listening socket, accepts connections on two I/O threads and hands those with a ticket
 * to plain or TLS sessions. Server::start loads the TLS files, resolves the address and binds
 * before a thread runs, so those errors reach its caller; a later fatal accept error is stored and
 * comes out of wait(). Impl owns the I/O context, the acceptor, the connection table and the
 * worker pools, and sessions reach the pools through its shared context. Shutdown runs in a fixed
 * order: stop(), joining the I/O threads, then destroying Impl.
 */
#include "http/server.hpp"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "http/listen_address.hpp"
#include "http/session.hpp"
#include "metrics/service_metrics.hpp"
#include "sys/client_key.hpp"
#include "sys/make_dirs.hpp"
#include "sys/text.hpp"

namespace quorvane::http {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

// Both threads run the same I/O context, so callbacks of different connections can overlap; the
// strand given to each accepted socket keeps one connection's callbacks in sequence.
constexpr int kIoThreads = 2;
// /health and its like run here, so a saturated handler pool never hides
// whether the service is up.
constexpr std::size_t kExpressThreads = 2;
// Ordinary handlers yield the cores to the I/O loop and the express
// threads: a flood of heavy reads then slows itself, not the health check.
constexpr int kHandlerNiceness = 5;
// Refused connections waiting to be told so; beyond this they are closed.
constexpr std::size_t kRefusalsAtOnce = 256;

// Keeps a child program from inheriting the socket, which would hold the port or a client
// connection open after this process closes it. The old flags are read first so that setting this
// one leaves the others alone.
void setCloseOnExec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// System texts start in capitals ("Address already in use"); ours read in lower case.
std::string listenError(std::string_view addr, std::string_view op, const std::string& why) {
  return "listen tcp " + std::string(addr) + ": " + std::string(op) + ": " + sys::lowerFirst(why);
}

// Turns the listen address into the endpoints to try, in order. ":8084" has an empty host and
// gives the IPv6 wildcard on 8084, then the IPv4 wildcard on the same port; a named host is
// resolved and narrowed to the one endpoint listenEndpointOf picks.
Result<std::vector<tcp::endpoint>> endpointsFor(net::io_context& io, std::string_view addr) {
  auto parsed = parseListenAddress(addr);
  if (!parsed) return failWrapped("listen tcp " + std::string(addr), parsed.error());
  boost::system::error_code ec;
  tcp::resolver resolver(io);
  if (parsed->host.empty()) {
    auto results = resolver.resolve("::", parsed->port,
                                    tcp::resolver::passive | tcp::resolver::numeric_host, ec);
    if (ec) return fail(listenError(addr, "lookup", ec.message()));
    return std::vector<tcp::endpoint>{results.begin()->endpoint(),
                                      tcp::endpoint(tcp::v4(), results.begin()->endpoint().port())};
  }
  auto results = resolver.resolve(parsed->host, parsed->port, tcp::resolver::passive, ec);
  if (ec) return fail(listenError(addr, "lookup " + parsed->host, ec.message()));
  std::vector<tcp::endpoint> resolved;
  for (const auto& entry : results) resolved.push_back(entry.endpoint());
  auto chosen = listenEndpointOf(resolved);
  if (!chosen) return fail(listenError(addr, "lookup " + parsed->host, "no such host"));
  return std::vector<tcp::endpoint>{*chosen};
}

// Tries each endpoint in turn: an empty host listens dual-stack on "::" and
// falls back to IPv4 where IPv6 is missing; a named host has one endpoint.
Result<void> openAcceptor(tcp::acceptor& acceptor, const std::vector<tcp::endpoint>& endpoints,
                          std::string_view addr) {
  // These two defaults are what the error reports if the endpoint list is empty; otherwise the
  // last endpoint that failed overwrites them.
  std::string lastError = "no address";
  std::string lastOp = "bind";
  for (const auto& endpoint : endpoints) {
    boost::system::error_code ec;
    // An endpoint that failed at bind or listen leaves the acceptor open, and opening an open
    // acceptor is an error, so it is closed before the next try.
    if (acceptor.is_open()) acceptor.close(ec);
    acceptor.open(endpoint.protocol(), ec);
    if (ec) {
      lastOp = "socket";
      lastError = ec.message();
      continue;
    }
    setCloseOnExec(acceptor.native_handle());
    // Lets a restarted service bind while connections of its predecessor still linger in
    // TIME_WAIT.
    acceptor.set_option(net::socket_base::reuse_address(true), ec);
    // Must come before bind. With the option off, the IPv6 socket takes IPv4 clients too. A
    // failure here is not reported, since bind overwrites ec.
    if (endpoint.address().is_v6()) acceptor.set_option(net::ip::v6_only(false), ec);
    acceptor.bind(endpoint, ec);
    if (ec) {
      lastOp = "bind";
      lastError = ec.message();
      continue;
    }
    acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
      lastOp = "listen";
      lastError = ec.message();
      continue;
    }
    return {};
  }
  return fail(listenError(addr, lastOp, lastError));
}

// Reads both PEM files into memory and builds a context that refuses everything below TLS 1.2. It
// runs once, from start(), so files replaced later have no effect on a running server.
Result<std::shared_ptr<ssl::context>> makeTlsContext(const TlsFiles& files) {
  auto certificate = sys::readFile(files.certFile);
  if (!certificate) return std::unexpected(certificate.error());
  auto key = sys::readFile(files.keyFile);
  if (!key) return std::unexpected(key.error());
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  boost::system::error_code ec;
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                           ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                           ssl::context::no_tlsv1_1,
                       ec);
  context->use_certificate_chain(net::buffer(*certificate), ec);
  if (ec)
    return fail("tls: loading certificate " + files.certFile + ": " +
                sys::lowerFirst(ec.message()));
  context->use_private_key(net::buffer(*key), ssl::context::pem, ec);
  if (ec) return fail("tls: loading key " + files.keyFile + ": " + sys::lowerFirst(ec.message()));
  return context;
}

// Gives the peer's IP without its port, or an empty string when the client has already gone and
// the socket no longer knows its peer.
std::string peerText(const tcp::socket& socket) {
  boost::system::error_code ec;
  auto endpoint = socket.remote_endpoint(ec);
  if (ec) return {};
  auto address = endpoint.address();
  // IPv4 clients of a dual-stack listener show as themselves.
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  return address.to_string();
}

}  // namespace

std::size_t defaultHandlerThreads() {
  // hardware_concurrency() may return 0 when the count is unknown, so it is taken as at least 1.
  // With 2 cores 32 is raised to 64, 8 cores give 128, and 32 cores would give 512 but stop at
  // 256.
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<std::size_t>(16 * cores, 64, 256);
}

// Open connections are counted while their place is held; refused ones too.
void countConnection(ConnectionTable::Ticket& ticket, metrics::ServiceMetrics* metrics) {
  if (metrics == nullptr) return;
  if (ticket.admission != Admission::Admitted) metrics->connectionRefusals.inc();
  // The gauge holder is tied to the ticket's place in one shared pointer, so the open count falls
  // exactly when the place is given back and no separate decrement is needed.
  auto held = metrics::holdGauge(&metrics->openConnections);
  ticket.place = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(
      std::move(ticket.place), std::move(held));
}

// Accept callbacks and I/O threads keep a raw pointer to this object, so it must stay put and
// outlive them; the Server destructor joins the threads before it is freed.
struct Server::Impl {
  std::string addr;
  std::shared_ptr<net::io_context> io = std::make_shared<net::io_context>();
  tcp::acceptor acceptor{*io};
  std::shared_ptr<ssl::context> tls;
  std::shared_ptr<ConnectionTable> connections;
  LiveStreams liveStreams;
  // Destroyed before the I/O context and in this order: handlers (which may
  // hand a stream on) finish first, then streams.
  WorkerPool streams;
  WorkerPool express;
  WorkerPool handlers;
  // Declared after the pools and liveStreams because it is built from them, and members are
  // initialised in declaration order.
  std::shared_ptr<const ServerContext> context;
  std::vector<std::thread> threads;
  std::mutex mutex;
  // Set under the mutex by the I/O thread that meets a fatal accept error, and read by wait().
  std::optional<Error> failure;
  std::once_flag stopped;

  // The router is kept by reference, so it must outlive the server. Streams get no waiting places,
  // while the express and ordinary pools each queue up to handlerQueue requests.
  Impl(const Router& router, const ServerLimits& limits)
      : connections(std::make_shared<ConnectionTable>(
            limits.maxConnections, limits.maxConnectionsPerClient, kRefusalsAtOnce)),
        streams(limits.streamThreads, 0),
        express(kExpressThreads, limits.handlerQueue),
        handlers(limits.handlerThreads, limits.handlerQueue, kHandlerNiceness),
        context(std::make_shared<const ServerContext>(
            ServerContext{router, limits, std::make_shared<BodyBudget>(limits.maxBodyBytesInFlight),
                          handlers, express, streams, liveStreams, io})) {}

  // Keeps one accept pending at a time: the callback deals with its socket and then calls accept()
  // again. A closed acceptor reports operation_aborted, which ends the chain.
  void accept() {
    acceptor.async_accept(
        net::make_strand(*io), [this](boost::system::error_code ec, tcp::socket socket) {
          if (ec == net::error::operation_aborted) return;
          if (ec) {
            // Running out of descriptors is passing; anything else ends the listener.
            if (ec != net::error::no_descriptors && ec != net::error::no_buffer_space) {
              std::lock_guard lock(mutex);
              failure = Error{"accept tcp " + addr + ": " + sys::lowerFirst(ec.message())};
              // Stopping the context makes both I/O threads return from run(), which is what
              // releases a caller blocked in wait().
              io->stop();
              return;
            }
          } else {
            admit(std::move(socket));
          }
          accept();
        });
  }

  void admit(tcp::socket socket) {
    boost::system::error_code ec;
    setCloseOnExec(socket.native_handle());
    socket.set_option(tcp::no_delay(true), ec);
    std::string peer = peerText(socket);
    // A trusted proxy brings many clients over its connections.
    auto ticket = connections->admit(sys::clientKey(peer), !context->router.trustsProxy(peer));
    // A dropped connection is closed unanswered and stays out of the metrics. Other refusals carry
    // on to a session holding their ticket, so that the client can be told.
    if (ticket.admission == Admission::Drop) {
      socket.close(ec);
      return;
    }
    countConnection(ticket, context->router.metrics());
    if (tls)
      startTlsSession(std::move(socket), *tls, context, std::move(peer), std::move(ticket));
    else
      startPlainSession(std::move(socket), context, std::move(peer), std::move(ticket));
  }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Joining must come before impl_ is destroyed, since the threads still use it. Threads that wait()
// has already joined are skipped.
Server::~Server() {
  stop();
  for (auto& thread : impl_->threads)
    if (thread.joinable()) thread.join();
}

Result<std::unique_ptr<Server>> Server::start(const Router& router, std::string_view listenAddr,
                                              std::optional<TlsFiles> tls, ServerLimits limits) {
  auto impl = std::make_unique<Impl>(router, limits);
  if (auto* metrics = router.metrics())
    metrics->handlerThreads.add(static_cast<std::int64_t>(limits.handlerThreads));
  impl->addr = listenAddr;
  if (tls) {
    auto context = makeTlsContext(*tls);
    if (!context) return std::unexpected(context.error());
    impl->tls = *context;
  }
  auto endpoints = endpointsFor(*impl->io, listenAddr);
  if (!endpoints) return std::unexpected(endpoints.error());
  if (auto opened = openAcceptor(impl->acceptor, *endpoints, listenAddr); !opened)
    return std::unexpected(opened.error());
  // The first accept is queued before the threads start; run() returns at once when a context has
  // no work.
  impl->accept();
  // The threads capture the Impl itself, whose address stays the same when the unique_ptr moves
  // into the Server.
  auto* raw = impl.get();
  for (int i = 0; i < kIoThreads; ++i) raw->threads.emplace_back([raw] { raw->io->run(); });
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

// Asks the socket rather than the configuration, so a server started on port 0 reports the port
// the system chose. It gives 0 once the acceptor is closed.
unsigned short Server::port() const {
  boost::system::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

// May be called repeatedly, and the destructor calls it as well; call_once lets the work happen
// once. It does not wait for the threads.
void Server::stop() {
  std::call_once(impl_->stopped, [this] {
    net::post(*impl_->io, [this] {
      boost::system::error_code ec;
      impl_->acceptor.close(ec);
    });
    impl_->io->stop();
    // Streams run on their own pool, so stopping the I/O context does not end them; firing their
    // signals does.
    impl_->liveStreams.fireAll();
  });
}

// Joins the I/O threads, so it must not be called from one of them. A plain stop() leaves no
// failure and gives success.
Result<void> Server::wait() {
  for (auto& thread : impl_->threads)
    if (thread.joinable()) thread.join();
  std::lock_guard lock(impl_->mutex);
  if (impl_->failure) return std::unexpected(*impl_->failure);
  return {};
}

}  // namespace quorvane::http
