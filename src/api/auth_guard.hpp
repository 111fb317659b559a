#pragma once
// Authentication of "/api/v1" requests: the guard, and the same check for a
// handler to run on its own request.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "access/auth.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/router.hpp"

namespace quorvane::api {

using NowFn = std::function<SysNanos()>;

// Stamps API tokens' last use off the request thread. Destruction waits for
// the stamps still running, so the token store is never used after it.
class UsageRecorder {
 public:
  explicit UsageRecorder(access::TokenValidator& tokens) : tokens_(tokens) {}
  ~UsageRecorder() { waitIdle(); }
  UsageRecorder(const UsageRecorder&) = delete;
  UsageRecorder& operator=(const UsageRecorder&) = delete;

  void record(std::string tokenId);
  void waitIdle();

 private:
  struct Running {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
  };
  access::TokenValidator& tokens_;
  std::shared_ptr<Running> running_ = std::make_shared<Running>();
};

struct Authenticator {
  access::TokenValidator& tokens;
  access::AuthKeys keys;
  UsageRecorder& usage;
  NowFn now = [] { return Timestamp::nowUTC().instant; };
};

// Stores "audit_ip" and, when accepted, "audit_user" in the request context;
// nothing when the request may go on, else the 401 answer.
std::optional<http::Response> checkRequestAuth(const Authenticator& auth, http::Request& request);

http::Guard AuthMiddleware(std::shared_ptr<const Authenticator> auth);

}  // namespace quorvane::api
