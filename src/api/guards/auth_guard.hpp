#pragma once
// Authentication of "/api/v1" requests: the guard, and the same check for a
// handler to run on its own request.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "access/auth.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "http/router.hpp"

namespace quorvane::api {

using NowFn = std::function<SysNanos()>;

// Stamps API tokens' last use off the request thread, on one thread of its
// own: uses of the same token waiting together make one stamp. Destruction
// finishes the stamps already asked for, so the token store is never used
// after it.
class UsageRecorder {
 public:
  explicit UsageRecorder(access::TokenValidator& tokens);
  ~UsageRecorder();
  UsageRecorder(const UsageRecorder&) = delete;
  UsageRecorder& operator=(const UsageRecorder&) = delete;

  void record(std::string tokenId);
  // Returns once every stamp asked for so far is written.
  void waitIdle();

 private:
  void work();

  access::TokenValidator& tokens_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> pending_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

struct Authenticator {
  access::TokenValidator& tokens;
  access::AuthKeys keys;
  UsageRecorder& usage;
  // The admin's password hash as stored now: login tokens must carry its stamp.
  std::function<std::string()> adminHash;
  NowFn now = [] { return Timestamp::nowUTC().instant; };
};

// Stores "audit_ip" and, when accepted, "audit_user" in the request context;
// nothing when the request may go on, else the 401 answer.
std::optional<http::Response> checkRequestAuth(const Authenticator& auth, http::Request& request);

http::Guard AuthMiddleware(std::shared_ptr<const Authenticator> auth);

// For a running stream: the 401 answer once the request's credentials no
// longer hold (token revoked, login token expired or older than the
// password). Records no token use and leaves the request as it was.
http::Guard AuthRecheck(std::shared_ptr<const Authenticator> auth);

}  // namespace quorvane::api
