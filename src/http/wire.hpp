#pragma once
// Beast message helpers shared by the session: the request body type, the
// copy between Beast messages and plain Request/Response values, and the
// transport's own error answers. Included only by the session.

#include <boost/beast/http.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/body_budget.hpp"
#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::http::wire {

namespace bhttp = boost::beast::http;

// The text of a body as it arrives, and the share of the server's body
// budget that must cover it (none: uncounted).
struct ArrivingText {
  std::string text;
  BodyBudget::Reservation* budget = nullptr;
};

// What a body past the budget fails its read with.
inline const boost::beast::error_code kOverBudget =
    make_error_code(boost::system::errc::not_enough_memory);

// A text body that grows with the bytes that arrive. Beast's string body
// reserves the announced Content-Length up front, so a client announcing
// 64 MiB and sending nothing would park that much memory.
struct ArrivingTextBody {
  using value_type = ArrivingText;
  static std::uint64_t size(const value_type& body) { return body.text.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(bhttp::header<isRequest, Fields>&, value_type& body) : body_(body) {}
    void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& ec) { ec = {}; }
    template <class Buffers>
    std::size_t put(const Buffers& buffers, boost::beast::error_code& ec) {
      std::size_t arriving = boost::beast::buffer_bytes(buffers);
      if (body_.budget && !body_.budget->cover(body_.text.size() + arriving)) {
        ec = kOverBudget;
        return 0;
      }
      for (auto buffer : boost::beast::buffers_range_ref(buffers))
        body_.text.append(static_cast<const char*>(buffer.data()), buffer.size());
      ec = {};
      return arriving;
    }
    void finish(boost::beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

using RequestMessage = bhttp::request<ArrivingTextBody>;

// The request as far as its headers tell; the body comes later.
Request requestOf(const bhttp::request_header<>& header, const std::string& peer);

// An answer of the router sent on a connection that closes after it.
bhttp::response<bhttp::string_body> closingResponse(Response response, unsigned version);

// Copies the response's headers, dropping any that would split the answer,
// and sets Date.
void copyHeaders(const Response& from, bhttp::fields& to);

// A transport refusal: the error envelope (or plain text for 400 and 431),
// with Connection: close and, when given, Retry-After.
bhttp::response<bhttp::string_body> refusal(int status, unsigned version,
                                            std::string_view retryAfter = {});
// 413 naming the limit that applied.
bhttp::response<bhttp::string_body> bodyTooLarge(std::uint64_t limit, unsigned version);

}  // namespace quorvane::http::wire
