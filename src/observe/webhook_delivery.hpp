#pragma once
// One signed POST of an event body over libcurl, limited to http and https
// (also across redirects) and to one time limit for the whole exchange.

#include <chrono>
#include <string_view>

#include "core/cancel_signal.hpp"
#include "core/error.hpp"

namespace quorvane::webhooks {

inline constexpr std::string_view kUserAgent = "Quorvane-DNS-Manager/1.0";

struct Delivery {
  std::string_view url;
  std::string_view body;
  std::string_view secret;  // empty: no signature header
  std::chrono::milliseconds limit{10'000};
};

// The status of the final answer, whatever it is; the answer's body is not
// read. A transport failure, time-out, refused protocol or unusable URL is
// an error `Post "URL": reason`. Fails fast once stop fires.
Result<int> post(const Delivery& delivery, const CancelSignal& stop);

}  // namespace quorvane::webhooks
