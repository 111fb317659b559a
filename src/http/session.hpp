#pragma once
// One connection: reads requests, hands each to its own thread, writes the
// answer, and keeps the connection alive when both sides want it.
// Included only by server.cpp.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "http/router.hpp"

namespace quorvane::http {

// headerTimeout bounds the wait for a request's headers, the first and each
// next one on a kept-alive connection; bodies have no time limit. A request
// thread holds io, the socket's I/O context, until it is done with the socket.
void startPlainSession(boost::asio::ip::tcp::socket socket, const Router& router, std::string peer,
                       std::chrono::milliseconds headerTimeout,
                       std::weak_ptr<boost::asio::io_context> io);
void startTlsSession(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls,
                     const Router& router, std::string peer,
                     std::chrono::milliseconds headerTimeout,
                     std::weak_ptr<boost::asio::io_context> io);

}  // namespace quorvane::http
