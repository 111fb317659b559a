#pragma once
// One connection: reads requests within their deadlines, hands each to the
// handler pool (a stream then moves to the stream pool), writes the answer
// from the I/O loop, and keeps the connection alive when both sides want it.
// Included only by server.cpp.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/cancel_signal.hpp"
#include "http/body_budget.hpp"
#include "http/connection_table.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "http/worker_pool.hpp"

namespace quorvane::http {

// The cancel signals of running streams, fired when the server stops so
// their producers end.
class LiveStreams {
 public:
  void add(const std::shared_ptr<CancelSignal>& cancel);
  void fireAll();

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<CancelSignal>> signals_;
};

// What every session of one server shares. The pools outlive every job they
// run; the I/O context is weak so a stream can see the server has stopped.
struct ServerContext {
  const Router& router;
  ServerLimits limits;
  std::shared_ptr<BodyBudget> bodies;
  WorkerPool& handlers;
  WorkerPool& express;
  WorkerPool& streams;
  LiveStreams& liveStreams;
  std::weak_ptr<boost::asio::io_context> io;
};

// ticket: the connection's place in the connection table; a refused ticket
// gets its 429 or 503 once the request's headers are in.
void startPlainSession(boost::asio::ip::tcp::socket socket,
                       std::shared_ptr<const ServerContext> context, std::string peer,
                       ConnectionTable::Ticket ticket);
void startTlsSession(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls,
                     std::shared_ptr<const ServerContext> context, std::string peer,
                     ConnectionTable::Ticket ticket);

}  // namespace quorvane::http
