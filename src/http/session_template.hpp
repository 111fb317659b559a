/*
 * Carries one connection through a loop of asynchronous steps: readRequest, onHeader, readBody and
 * dispatch, then handle on a pool thread, which posts writeResponse back to the stream's executor.
 * writeResponse either starts readRequest again or closes. Pool threads reach the socket only by
 * posting to that executor. Refusals and malformed requests leave the loop through answerAndClose,
 * and a streamed answer ends in close. The session has no outside owner: the shared_ptr captured
 * by its handlers and pool jobs keeps it alive, and it is destroyed when the last of them goes.
 */
#pragma once
// The connection template behind session_plain.cpp and session_tls.cpp. Each
// stream type is instantiated in its own file: Beast's composed operations
// make one instantiation a heavy compile, and two files build in parallel.
#include <algorithm>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "http/recovery.hpp"
#include "http/session.hpp"
#include "http/wire.hpp"
#include "metrics/service_metrics.hpp"

namespace quorvane::http {

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto kHandshakeTimeout = 30s;
constexpr auto kRefusalHeaderTimeout = 5s;
// Covers the whole linger: drain does not renew it between reads.
constexpr auto kLingerTimeout = 2s;
// 1 << 20 is 1,048,576 bytes; a longer header ends the read with header_limit, which fail()
// answers with 431.
constexpr std::uint32_t kHeaderLimit = 1u << 20;
constexpr std::size_t kLingerBytes = 1u << 20;
// Seconds, as the Retry-After header counts them.
constexpr std::string_view kRetryAfter = "1";
// How soon a stream notices that its credentials no longer hold.
constexpr auto kRecheckEvery = 1s;

template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(Stream stream, std::shared_ptr<const ServerContext> context, std::string peer,
          ConnectionTable::Ticket ticket)
      : stream_(std::move(stream)),
        context_(std::move(context)),
        peer_(std::move(peer)),
        ticket_(std::move(ticket)),
        recheck_(stream_.get_executor()) {}

  Stream& stream() { return stream_; }

  // A Beast parser handles one message, so each request gets a new one. buffer_ is kept, because
  // it may already hold the start of the next request, read together with the end of the last.
  void readRequest() {
    pending_.reset();
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The route is not known yet, so the server-wide limit stands until onHeader lowers it.
    parser_->body_limit(limits().maxBodyBytes);
    auto wait = limits().headerTimeout;
    // The shorter wait wins: a 30 s header timeout becomes 5 s for a refused connection, while one
    // of 3 s stays 3 s.
    if (refused()) wait = std::min<std::chrono::milliseconds>(wait, kRefusalHeaderTimeout);
    lowest().expires_after(wait);
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); });
  }

  // Runs on a stream pool thread: every write goes through the I/O loop and
  // this thread waits for it.
  void runStream(const std::shared_ptr<Request>& request, const Response& response,
                 unsigned version) {
    // Registered before the first write, so a server stop can reach this stream from its start.
    context_->liveStreams.add(request->cancel);
    bhttp::response<bhttp::empty_body> message(static_cast<bhttp::status>(response.status),
                                               version);
    wire::copyHeaders(response, message.base());
    // The length of a stream is unknown up front, so the body goes out in chunks, and the
    // connection is not reused afterwards.
    message.chunked(true);
    message.keep_alive(false);
    bhttp::response_serializer<bhttp::empty_body> serializer(message);
    bool sent = writeFromPool(
        [this, &serializer](auto done) { bhttp::async_write_header(stream_, serializer, done); });
    if (sent) {
      // Both watchers use the socket or the timer, which belong to the I/O loop, so they are
      // started there. Either one can fire the cancel signal, after which Writer::write returns
      // false.
      net::post(stream_.get_executor(), [self = this->shared_from_this(), request] {
        self->watchHangup(request->cancel);
        self->watchCredentials(request);
      });
      Writer writer(*this, *request->cancel);
      try {
        response.stream(writer);
        // The last chunk tells the client that the body is complete. It is left out when the
        // stream was cut short or the producer threw, so the client can tell a truncated body from
        // a whole one.
        if (!writer.clientGone() && !writer.aborted())
          writeFromPool(
              [this](auto done) { net::async_write(stream_, bhttp::make_chunk_last(), done); });
      } catch (...) {
        reportRecovered("response writer");
      }
    }
    // Posted after success and failure alike, since close() touches the socket and the timer.
    net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->close(); });
  }

 private:
  // Sends each piece from the producer as one HTTP chunk and blocks the stream pool thread until
  // that write ends. Once gone_ is set it stays set, because later calls return before reaching
  // the assignment.
  class Writer final : public StreamWriter {
   public:
    Writer(Session& session, const CancelSignal& cancel) : session_(session), cancel_(cancel) {}
    bool write(std::string_view chunk) override {
      if (clientGone() || aborted()) return false;
      // A zero-length chunk would mark the end of the body, so an empty piece is skipped and
      // counts as written.
      if (chunk.empty()) return true;
      gone_ = !session_.writeFromPool([this, chunk](auto done) {
        net::async_write(session_.stream_,
                         bhttp::make_chunk(net::const_buffer(chunk.data(), chunk.size())), done);
      });
      return !gone_;
    }
    bool clientGone() const override { return gone_ || cancel_.fired(); }

   private:
    Session& session_;
    const CancelSignal& cancel_;
    bool gone_ = false;
  };

  const ServerLimits& limits() const { return context_->limits; }
  // May be null, so callers test it before use.
  metrics::ServiceMetrics* gauges() const { return context_->router.metrics(); }
  void countRefusal() const {
    if (gauges()) gauges()->handlerRefusals.inc();
  }
  // The tcp_stream under the TLS layer, or stream_ itself on a plain connection. Deadlines are set
  // here because ssl_stream has none of its own.
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }
  bool refused() const { return ticket_.admission != Admission::Admitted; }

  // Decides from the headers alone whether to read the body: connection refusal first, then the
  // router's screening, the size limit and the memory budget. A check that fails ends the
  // connection with the body left unread.
  void onHeader(beast::error_code ec) {
    if (ec) return fail(ec);
    auto& header = parser_->get();
    if (refused()) {
      bool client = ticket_.admission == Admission::ClientFull;
      return answerAndClose(wire::refusal(client ? 429 : 503, header.version(), kRetryAfter));
    }
    // Credentials are judged before the body is read: a refused request
    // costs no body, and its connection closes after the answer.
    pending_ = std::make_shared<Request>(wire::requestOf(header.base(), peer_));
    if (auto refused = context_->router.screen(*pending_))
      return answerAndClose(wire::closingResponse(std::move(*refused), header.version()));
    // A route can lower the server-wide limit but not raise it. With a maximum of 8 MiB, a route
    // limit of 1 MiB gives 1 MiB, while a route limit of 20 MiB, or none, gives 8 MiB.
    bodyLimit_ = std::min<std::uint64_t>(
        limits().maxBodyBytes,
        context_->router.bodyLimitFor(header.method_string(), targetPath(header.target()))
            .value_or(limits().maxBodyBytes));
    auto length = parser_->content_length();
    // A declared length is refused before any of the body is read. Without one, the parser's own
    // limit, set next, stops the read when too much has arrived.
    if (length && *length > bodyLimit_) return fail(bhttp::error::body_limit);
    parser_->body_limit(bodyLimit_);
    reservation_ = context_->bodies->open();
    if (length && !reservation_.cover(*length)) return fail(wire::kOverBudget);
    // The body keeps a pointer to reservation_, so the member must stay in place until the read
    // has ended; dispatch moves it out only then.
    header.body().budget = &reservation_;
    // Whole-body deadline: the base time plus the body's size at the minimum rate.
    std::uint64_t expected = length.value_or(bodyLimit_);
    // With a 10 s base, a minimum rate of 1,000 bytes per second and a length of 50,000, the
    // deadline is 10 + 50 = 60 s. Without a declared length the limit stands in for it, and a rate
    // of 0 counts as 1 to avoid dividing by zero.
    lowest().expires_after(
        limits().bodyTimeout +
        std::chrono::seconds(expected / std::max<std::uint64_t>(1, limits().minBodyRate)));
    // Such a client may hold its body back until the interim answer arrives, so reading starts
    // only after that write. The message is a member because it must outlive the asynchronous
    // write.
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

  // Continues with the parser that read the headers; body bytes that came along with them are
  // already in buffer_.
  void readBody() {
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = this->shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return self->fail(ec);
                        self->dispatch();
                      });
  }

  // Turns a read error into an answer where the client can still use one, and otherwise closes
  // without a word.
  void fail(beast::error_code ec) {
    // 11 stands for HTTP/1.1, used when no complete header has supplied a version.
    unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
    if (ec == bhttp::error::body_limit)
      return answerAndClose(wire::bodyTooLarge(bodyLimit_, version));
    if (ec == bhttp::error::header_limit) return answerAndClose(wire::refusal(431, version));
    if (ec == wire::kOverBudget) return answerAndClose(wire::refusal(503, version, kRetryAfter));
    // Beast's HTTP errors share one category, so this comparison catches the malformed-message
    // codes together. end_of_stream and partial_message belong to it too, but mean that the client
    // stopped sending, so they get no 400.
    bool parseError =
        ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
    if (parseError) return answerAndClose(wire::refusal(400, version));
    // Timeouts (the stream has closed the socket already), resets, plain hang-ups.
    close();
  }

  void dispatch() {
    // No read or write is pending while the handler works, so its running time must not count
    // against the body deadline.
    lowest().expires_never();
    auto message = parser_->release();
    bool keepAlive = message.keep_alive();
    bool head = message.method() == bhttp::verb::head;
    unsigned version = message.version();
    auto request = std::move(pending_);
    request->body = std::move(message.body().text);
    bool express = context_->router.isExpress(request->method, targetPath(request->target));
    auto& pool = express ? context_->express : context_->handlers;
    // The reservation travels with the job, so the body stays counted against the budget until
    // handle() has dropped it.
    auto share = std::make_shared<BodyBudget::Reservation>(std::move(reservation_));
    auto job = [self = this->shared_from_this(), request, share, keepAlive, head, version] {
      self->handle(request, *share, keepAlive, head, version);
    };
    // A job the pool does not take is answered at once with 503 and Retry-After instead of being
    // left to wait.
    if (!pool.trySubmit(std::move(job))) {
      countRefusal();
      answerAndClose(wire::refusal(503, version, kRetryAfter));
    }
  }

  // Runs on a handler pool thread.
  void handle(const std::shared_ptr<Request>& request, BodyBudget::Reservation& share,
              bool keepAlive, bool head, unsigned version) {
    auto busy = metrics::holdGauge(gauges() ? &gauges()->handlersBusy : nullptr);
    auto response = std::make_shared<Response>(context_->router.serve(*request));
    busy.reset();
    // The body is done with: its share of the budget is free before the
    // answer goes out, so the client's next request finds it free.
    std::string().swap(request->body);
    share.reset();
    auto self = this->shared_from_this();
    // A stream can run for long, so it moves to its own pool and this handler thread becomes free.
    if (response->stream) {
      bool started = context_->streams.trySubmit(
          [self, request, response, version] { self->runStream(request, *response, version); });
      // Nothing has been written yet, so a stream that finds no place can still get an ordinary
      // 503, posted because this is a pool thread.
      if (!started) countRefusal();
      if (!started)
        net::post(stream_.get_executor(), [self, version] {
          self->answerAndClose(wire::refusal(503, version, kRetryAfter));
        });
      return;
    }
    net::post(stream_.get_executor(), [self, response, keepAlive, head, version] {
      self->writeResponse(response, keepAlive, head, version);
    });
  }

  void writeResponse(std::shared_ptr<Response> response, bool keepAlive, bool head,
                     unsigned version) {
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>(
        static_cast<bhttp::status>(response->status), version);
    wire::copyHeaders(*response, message->base());
    message->body() = std::move(response->body);
    message->keep_alive(keepAlive);
    // Takes Content-Length from the body. For HEAD the body is still set here, so the header
    // states its length, but only the header is written below.
    message->prepare_payload();
    auto serializer = std::make_shared<bhttp::response_serializer<bhttp::string_body>>(*message);
    lowest().expires_after(limits().writeTimeout);
    // The response, and whatever it holds, lives until the write has ended.
    auto done = [self = this->shared_from_this(), message, serializer, response, keepAlive](
                    beast::error_code ec, size_t) mutable {
      response.reset();
      self->lowest().expires_never();
      // Closes the loop: a successful write on a kept connection waits for the next request under
      // a fresh header deadline.
      if (!ec && keepAlive) return self->readRequest();
      self->close();
    };
    if (head)
      bhttp::async_write_header(stream_, *serializer, std::move(done));
    else
      bhttp::async_write(stream_, *serializer, std::move(done));
  }

  // Starts a write on the I/O loop and waits for it; false when it failed
  // or the server stopped first.
  template <class Start>
  bool writeFromPool(Start start) {
    // Shared by both sides, because the waiting thread may give up while the write still holds its
    // end. Must not be called on the I/O loop, which would then block on a write that only it can
    // run.
    auto done = std::make_shared<std::promise<beast::error_code>>();
    auto finished = done->get_future();
    net::post(stream_.get_executor(), [self = this->shared_from_this(), start, done] {
      // The deadline is renewed for each write, so it limits one slow chunk and not the length of
      // the stream.
      self->lowest().expires_after(self->limits().writeTimeout);
      start([done](beast::error_code ec, size_t) { done->set_value(ec); });
    });
    // A stopped loop completes nothing, so a plain get() could wait forever; the 100 ms polls
    // notice the stop.
    while (finished.wait_for(100ms) == std::future_status::timeout) {
      auto io = context_->io.lock();
      if (!io || io->stopped()) return false;
    }
    try {
      // An error_code is true when it holds an error, hence the negation.
      return !finished.get();
    } catch (const std::future_error&) {
      return false;  // the loop dropped the write unrun
    }
  }

  // A stream's client sends nothing more; a read that ends means it hung up.
  void watchHangup(std::shared_ptr<CancelSignal> cancel) {
    // Reads the socket beneath the tcp_stream, so the write deadlines do not apply and a silent
    // client is not taken for a lost one. Bytes that do arrive are dropped.
    lowest().socket().async_read_some(
        net::buffer(scratch_),
        [self = this->shared_from_this(), cancel](beast::error_code ec, size_t) {
          if (ec) return cancel->fire();
          self->watchHangup(cancel);
        });
  }

  // A stream ends soon after its request's credentials stop holding.
  void watchCredentials(std::shared_ptr<Request> request) {
    // One check per second: credentials that lapse 0.3 s after a check are noticed about 0.7 s
    // later. The chain ends when close() cancels the timer or the signal has fired.
    recheck_.expires_after(kRecheckEvery);
    recheck_.async_wait([self = this->shared_from_this(), request](beast::error_code ec) {
      if (ec || request->cancel->fired()) return;
      if (!self->context_->router.stillAdmitted(*request)) return request->cancel->fire();
      self->watchCredentials(request);
    });
  }

  void answerAndClose(bhttp::response<bhttp::string_body> answer) {
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>(std::move(answer));
    lowest().expires_after(limits().writeTimeout);
    bhttp::async_write(stream_, *message,
                       [self = this->shared_from_this(), message](beast::error_code ec, size_t) {
                         if (ec) return self->close();
                         self->linger();
                       });
  }

  // Reads and drops what the client still sends for a moment before closing,
  // so the answer is not lost to a reset.
  void linger() {
    beast::error_code ec;
    // Closing only the sending side marks the end of the answer while the client's remaining bytes
    // can still be received.
    lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
    lowest().expires_after(kLingerTimeout);
    drain();
  }

  // Counts what it drops, so a client that keeps sending is cut off at 1 MiB, which takes at least
  // 256 reads of 4,096 bytes.
  void drain() {
    lowest().async_read_some(net::buffer(scratch_),
                             [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                               self->drained_ += n;
                               if (ec || self->drained_ >= kLingerBytes) return self->close();
                               self->drain();
                             });
  }

  // Cancelling the timer releases the session reference its handler holds, and closing the socket
  // ends a pending watchHangup read. The error_code overloads keep an already closed socket from
  // throwing.
  void close() {
    recheck_.cancel();
    beast::error_code ec;
    // No TLS close_notify: every answer is length-delimited or chunked, so a
    // truncated stream loses nothing and a slow peer cannot hold the close.
    auto& socket = lowest().socket();
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  // Must be declared before recheck_, whose initializer asks this stream for its executor; members
  // are initialized in declaration order.
  Stream stream_;
  const std::shared_ptr<const ServerContext> context_;
  const std::string peer_;
  const ConnectionTable::Ticket ticket_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<wire::ArrivingTextBody>> parser_;
  std::shared_ptr<Request> pending_;  // the request whose body is being read
  BodyBudget::Reservation reservation_;
  net::steady_timer recheck_;
  std::optional<bhttp::response<bhttp::empty_body>> continue_;
  // The limit in force for the current request, also quoted in the 413 answer.
  std::uint64_t bodyLimit_ = kMaxBodyBytes;
  std::array<char, 4096> scratch_{};
  std::size_t drained_ = 0;
};

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

}  // namespace

}  // namespace quorvane::http
