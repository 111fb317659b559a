#pragma once
// One connection: reads requests, hands each to its own thread, writes the
// answer, and keeps the connection alive when both sides want it.
// Included only by server.cpp.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <string>

#include "http/router.hpp"

namespace quorvane::http {

void startPlainSession(boost::asio::ip::tcp::socket socket, const Router& router, std::string peer);
void startTlsSession(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls,
                     const Router& router, std::string peer);

}  // namespace quorvane::http
