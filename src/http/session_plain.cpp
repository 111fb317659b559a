/*
 * Starts an unencrypted connection by building its session and handing the first readRequest to
 * the stream's executor, with the captured shared_ptr keeping the session alive.
 */
#include "http/session_template.hpp"

namespace quorvane::http {

void startPlainSession(tcp::socket socket, std::shared_ptr<const ServerContext> context,
                       std::string peer, ConnectionTable::Ticket ticket) {
  auto session = std::make_shared<Session<PlainStream>>(
      PlainStream(std::move(socket)), std::move(context), std::move(peer), std::move(ticket));
  net::dispatch(session->stream().get_executor(), [session] { session->readRequest(); });
}

}  // namespace quorvane::http
