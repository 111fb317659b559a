/*
 * Drives one HTTP connection from the optional TLS handshake to its close. Headers and body are
 * read asynchronously on the stream's executor; a complete request then moves to a thread of its
 * own, which calls Router::serve and writes the answer with blocking calls. That thread either
 * posts the next read back to the executor or closes the socket, so reading and answering take
 * turns on the stream. Pending callbacks and the request thread hold shared pointers to the
 * session, and it is freed when the last of them goes.
 */
#include "http/session.hpp"

#include <poll.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>

#include "http/recovery.hpp"
#include "http/server.hpp"

namespace quorvane::http {
namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
// One MiB for the request line and headers together; going past it is answered with 431 in fail().
constexpr std::uint32_t kHeaderLimit = 1u << 20;

bool safeHeaderText(std::string_view text) {
  return text.find_first_of("\r\n") == std::string_view::npos;
}

// Formats the current time as HTTP's Date header, always in GMT. gmtime_r fills a local struct
// because many request threads may call this at once. Day and month names follow the process
// locale, and HTTP requires the English ones.
std::string httpDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

template <class Message>
void copyHeaders(const Response& from, Message& to) {
  for (const auto& [name, value] : from.headers) {
    // A header that would split the response is dropped, never written.
    if (name.empty() || !safeHeaderText(name) || !safeHeaderText(value)) continue;
    // insert() keeps repeated names as separate fields, which several Set-Cookie headers need;
    // set() would leave just the last one.
    to.insert(name, value);
  }
  // Written after the handler's headers, so it replaces a Date the handler supplied.
  to.set(bhttp::field::date, httpDate());
}

// Moves the body out of the parsed message, so a large upload is not copied. The client address
// starts as the direct peer; Router::serve settles the one behind trusted proxies.
Request toRequest(bhttp::request<bhttp::string_body>&& message, const std::string& peer) {
  Request request = Request::make(std::string(message.method_string()),
                                  std::string(message.target()), std::move(message.body()));
  for (const auto& field : message)
    request.headers.add(std::string(field.name_string()), std::string(field.value()));
  request.clientAddress = peer;
  return request;
}

// Watches the socket while a stream runs and fires the request's cancel
// signal when the client hangs up.
class HangupWatcher {
 public:
  HangupWatcher(int fd, std::shared_ptr<CancelSignal> cancel)
      : thread_([this, fd, cancel] {
          while (!done_) {
            // POLLRDHUP also reports a client that merely closed its sending side, so a
            // half-closed connection counts as hung up. The 200 ms timeout bounds how long the
            // loop takes to notice done_.
            pollfd entry{fd, POLLRDHUP, 0};
            if (::poll(&entry, 1, 200) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
              cancel->fire();
              return;
            }
          }
        }) {}
  // Waits for the thread, up to about one poll interval, so the descriptor must stay open until
  // this returns.
  ~HangupWatcher() {
    done_ = true;
    thread_.join();
  }

 private:
  // Must be declared before thread_: the thread starts in the constructor and reads this flag
  // immediately.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

template <class Stream>
class ChunkWriter final : public StreamWriter {
 public:
  ChunkWriter(Stream& stream, const CancelSignal& cancel) : stream_(stream), cancel_(cancel) {}
  bool write(std::string_view chunk) override {
    if (gone_ || cancel_.fired()) return false;
    // A zero-length chunk marks the end of a chunked body, so writing an empty one would finish
    // the stream early.
    if (chunk.empty()) return true;
    beast::error_code ec;
    // Blocks until the whole chunk is handed to the system. "hello" goes out as its size 5 in hex,
    // a line break, the text and another line break.
    net::write(stream_, bhttp::make_chunk(net::const_buffer(chunk.data(), chunk.size())), ec);
    if (ec) gone_ = true;
    return !gone_;
  }
  bool clientGone() const override { return gone_ || cancel_.fired(); }

 private:
  Stream& stream_;
  const CancelSignal& cancel_;
  // Stays set after the first failed write, so later writes return false without touching the
  // socket. It is not atomic; the watcher thread reports through the cancel signal instead.
  bool gone_ = false;
};

// Works over plain and TLS streams alike. It must already be owned by a shared_ptr when
// readRequest() is called, because the callbacks are built from shared_from_this().
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(Stream stream, const Router& router, std::string peer,
          std::chrono::milliseconds headerTimeout, std::weak_ptr<net::io_context> io)
      : stream_(std::move(stream)),
        router_(router),
        peer_(std::move(peer)),
        headerTimeout_(headerTimeout),
        io_(std::move(io)) {}

  void readRequest() {
    // A parser handles a single message, so each request gets a new one. buffer_ is kept, since it
    // may already hold the first bytes of the next request.
    parser_.emplace();
    parser_->body_limit(kMaxBodyBytes);
    parser_->header_limit(kHeaderLimit);
    // On a kept-alive connection this also limits how long the client may stay idle between
    // requests.
    beast::get_lowest_layer(stream_).expires_after(headerTimeout_);
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  Stream& stream() { return stream_; }

 private:
  void onHeader(beast::error_code ec) {
    if (ec) return fail(ec);
    auto& header = parser_->get();
    // Such a client holds its body back until told to go on, so the interim answer is written
    // first and the body read starts in its callback.
    if (beast::iequals(header[bhttp::field::expect], "100-continue")) {
      continue_.emplace(bhttp::status::continue_, header.version());
      bhttp::async_write(stream_, *continue_,
                         [self = this->shared_from_this()](beast::error_code ec, size_t) {
                           if (ec) return self->close();
                           self->readBody();
                         });
      return;
    }
    readBody();
  }

  void readBody() {
    // No time limit on the body: a large upload over a slow link is fine.
    beast::get_lowest_layer(stream_).expires_never();
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = this->shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return self->fail(ec);
                        self->dispatch();
                      });
  }

  // Takes errors from both the header and the body read. Exceeded limits and malformed requests
  // get an answer; timeouts, resets and clients that left are closed silently.
  void fail(beast::error_code ec) {
    if (ec == bhttp::error::body_limit) {
      // The 64 MiB in this text repeats kMaxBodyBytes (64 shifted left by 20 bits), so the two
      // must change together.
      return answerAndClose(
          413, "application/json; charset=utf-8",
          R"({"detail":"request bodies are limited to 64 MiB","error":"request body too large"})");
    }
    if (ec == bhttp::error::header_limit)
      return answerAndClose(431, "text/plain; charset=utf-8",
                            "431 Request Header Fields Too Large");
    // Errors of Beast's HTTP category mean bad syntax, except for two: end_of_stream is a client
    // closing between requests, and partial_message one that left midway.
    bool parseError =
        ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
    if (parseError) return answerAndClose(400, "text/plain; charset=utf-8", "400 Bad Request");
    close();
  }

  void answerAndClose(int status, const char* type, std::string body) {
    auto self = this->shared_from_this();
    // The write is asynchronous and refers to the message, so the callback holds a shared pointer
    // to it until the write is over.
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>(
        static_cast<bhttp::status>(status), 11);
    message->set(bhttp::field::content_type, type);
    message->set(bhttp::field::connection, "close");
    message->body() = std::move(body);
    // Derives Content-Length from the body, so it has to follow the body assignment.
    message->prepare_payload();
    beast::get_lowest_layer(stream_).expires_after(headerTimeout_);
    bhttp::async_write(stream_, *message,
                       [self, message](beast::error_code, size_t) { self->close(); });
  }

  void dispatch() {
    beast::get_lowest_layer(stream_).expires_never();
    auto message = parser_->release();
    // These three values are read here because the message is moved from just below.
    bool keepAlive = message.keep_alive();
    bool head = message.method() == bhttp::verb::head;
    unsigned version = message.version();
    auto request = std::make_shared<Request>(toRequest(std::move(message), peer_));
    // The request thread is detached and can outlast the server's own hold on the I/O context. Its
    // strong reference keeps the context alive until the session is released.
    auto io = io_.lock();
    if (!io) return close();  // the server is going away
    try {
      std::thread([self = this->shared_from_this(), io, request, keepAlive, head,
                   version]() mutable {
        self->answer(*request, keepAlive, head, version);
        self.reset();  // the session and its socket go before the I/O context they use
        io.reset();
      }).detach();
    } catch (const std::system_error&) {
      answerAndClose(503, "text/plain; charset=utf-8", "503 Service Unavailable");
    }
  }

  // Runs on the request's own thread. The response, and whatever it holds
  // until written, lives until the write has finished or failed.
  void answer(Request& request, bool keepAlive, bool head, unsigned version) {
    // Stays false if serve() or a write throws, so the connection is closed rather than reused
    // after a half-written answer. The catch matters because an exception leaving a detached
    // thread would end the process.
    bool keep = false;
    try {
      Response response = router_.serve(request);
      keep = response.stream ? writeStream(request, response, version)
                             : writeResponse(response, keepAlive, head, version);
    } catch (...) {
      reportRecovered("response writer");
      keep = false;
    }
    if (keep)
      net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->readRequest(); });
    else
      close();
  }

  bool writeResponse(Response& response, bool keepAlive, bool head, unsigned version) {
    bhttp::response<bhttp::string_body> message(static_cast<bhttp::status>(response.status),
                                                version);
    copyHeaders(response, message);
    message.body() = std::move(response.body);
    message.keep_alive(keepAlive);
    message.prepare_payload();
    beast::error_code ec;
    // The body is set even for HEAD, so Content-Length is that of the full answer, but only the
    // header is sent.
    if (head) {
      bhttp::response_serializer<bhttp::string_body> serializer(message);
      bhttp::write_header(stream_, serializer, ec);
    } else {
      bhttp::write(stream_, message, ec);
    }
    return !ec && keepAlive;
  }

  bool writeStream(Request& request, const Response& response, unsigned version) {
    bhttp::response<bhttp::empty_body> message(static_cast<bhttp::status>(response.status),
                                               version);
    copyHeaders(response, message);
    // The length is unknown in advance, so the body goes out in chunks, and the connection is not
    // reused afterwards.
    message.chunked(true);
    message.keep_alive(false);
    beast::error_code ec;
    bhttp::response_serializer<bhttp::empty_body> serializer(message);
    bhttp::write_header(stream_, serializer, ec);
    if (ec) return false;
    {
      // The inner block ends the watcher before the caller closes the socket; otherwise it could
      // poll a descriptor number already given to another connection.
      HangupWatcher watcher(beast::get_lowest_layer(stream_).socket().native_handle(),
                            request.cancel);
      ChunkWriter<Stream> writer(stream_, *request.cancel);
      response.stream(writer);
      // The final empty chunk tells the client that the stream is complete, so it is left out once
      // the client is gone.
      if (!writer.clientGone()) net::write(stream_, bhttp::make_chunk_last(), ec);
    }
    return false;
  }

  void close() {
    beast::error_code ec;
    // No TLS close_notify: every answer is length-delimited or chunked, so a
    // truncated stream loses nothing and a slow peer cannot hold the close.
    auto& socket = beast::get_lowest_layer(stream_).socket();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  Stream stream_;
  const Router& router_;
  std::string peer_;
  const std::chrono::milliseconds headerTimeout_;
  // Weak because callbacks pending in the context own the session; a strong pointer back would
  // form a cycle that keeps both alive.
  const std::weak_ptr<net::io_context> io_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  // A member because the asynchronous write of the 100 answer needs it to stay in place until the
  // write completes.
  std::optional<bhttp::response<bhttp::empty_body>> continue_;
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

}  // namespace

// Starts the first read on the stream's executor, where the later callbacks run too, rather than
// on whatever thread the caller happens to use.
void startPlainSession(tcp::socket socket, const Router& router, std::string peer,
                       std::chrono::milliseconds headerTimeout, std::weak_ptr<net::io_context> io) {
  auto session = std::make_shared<Session<PlainStream>>(
      PlainStream(std::move(socket)), router, std::move(peer), headerTimeout, std::move(io));
  net::dispatch(session->stream().get_executor(), [session] { session->readRequest(); });
}

void startTlsSession(tcp::socket socket, ssl::context& tls, const Router& router, std::string peer,
                     std::chrono::milliseconds headerTimeout, std::weak_ptr<net::io_context> io) {
  auto session =
      std::make_shared<Session<TlsStream>>(TlsStream(PlainStream(std::move(socket)), tls), router,
                                           std::move(peer), headerTimeout, std::move(io));
  net::dispatch(session->stream().get_executor(), [session] {
    // Ends a handshake that stalls. Once it succeeds, readRequest() replaces this deadline with
    // the header timeout.
    beast::get_lowest_layer(session->stream()).expires_after(kHandshakeTimeout);
    session->stream().async_handshake(ssl::stream_base::server, [session](beast::error_code ec) {
      if (ec) return;  // the socket closes with the session
      session->readRequest();
    });
  });
}

}  // namespace quorvane::http
