/*
 * Opens an encrypted connection: it wraps the socket in a TLS stream and gives the handshake its
 * own deadline, which readRequest later replaces. A failed handshake gets no HTTP answer, since
 * there is no encrypted channel to carry one.
 */
#include "http/session_template.hpp"

namespace quorvane::http {

void startTlsSession(tcp::socket socket, ssl::context& tls,
                     std::shared_ptr<const ServerContext> context, std::string peer,
                     ConnectionTable::Ticket ticket) {
  auto session =
      std::make_shared<Session<TlsStream>>(TlsStream(PlainStream(std::move(socket)), tls),
                                           std::move(context), std::move(peer), std::move(ticket));
  net::dispatch(session->stream().get_executor(), [session] {
    beast::get_lowest_layer(session->stream()).expires_after(kHandshakeTimeout);
    session->stream().async_handshake(ssl::stream_base::server, [session](beast::error_code ec) {
      if (ec) return;  // the socket closes with the session
      session->readRequest();
    });
  });
}

}  // namespace quorvane::http
