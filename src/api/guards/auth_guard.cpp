/*
 * Authenticates requests and stamps used tokens on one worker thread. decide judges the
 * credentials for both guards; checkRequestAuth also fills the request context and queues the
 * token ID, while the recheck does neither. record, waitIdle and work share one mutex and one
 * condition variable, with the pending set carrying IDs to the worker.
 */
#include "api/guards/auth_guard.hpp"

#include "access/jwt.hpp"
#include "api/common/json_response.hpp"

namespace quorvane::api {

// thread_ is declared last, so the mutex, set and flags exist before work starts using them.
UsageRecorder::UsageRecorder(access::TokenValidator& tokens)
    : tokens_(tokens), thread_([this] { work(); }) {}

UsageRecorder::~UsageRecorder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void UsageRecorder::record(std::string tokenId) {
  {
    std::lock_guard lock(mutex_);
    pending_.insert(std::move(tokenId));
  }
  // Wakes all, since waitIdle callers wait on the same variable and a single wake-up could go to
  // one of them.
  changed_.notify_all();
}

void UsageRecorder::waitIdle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

void UsageRecorder::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // Nothing is pending here only when stopping, so IDs queued before destruction are still
    // stamped.
    if (pending_.empty()) return;
    std::set<std::string> batch;
    batch.swap(pending_);
    busy_ = true;
    // The lock is dropped while the store is called, so record does not wait for it; busy_ tells
    // waitIdle that the batch, no longer pending, is unfinished.
    lock.unlock();
    for (const auto& id : batch) tokens_.RecordUsage(id);
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

namespace {

auto decide(const Authenticator& auth, const http::Request& request) {
  access::AuthCredentials credentials{request.headers.get("X-API-Key"),
                                      request.headers.get("Authorization")};
  std::string stamp = access::passwordStamp(auth.adminHash(), auth.keys.signingKey);
  return access::authenticate(credentials, auth.tokens, auth.keys, auth.now(), stamp);
}

}  // namespace

std::optional<http::Response> checkRequestAuth(const Authenticator& auth, http::Request& request) {
  request.context.auditIP = request.clientAddress;
  auto decision = decide(auth, request);
  if (!decision) return answerCode(401, decision.error().error, decision.error().code);
  if (decision->auditUser) request.context.auditUser = std::move(decision->auditUser);
  request.context.scope = std::move(decision->scope);
  if (decision->usedTokenId) auth.usage.record(std::move(*decision->usedTokenId));
  return std::nullopt;
}

http::Guard AuthMiddleware(std::shared_ptr<const Authenticator> auth) {
  return
      [auth = std::move(auth)](http::Request& request) { return checkRequestAuth(*auth, request); };
}

http::Guard AuthRecheck(std::shared_ptr<const Authenticator> auth) {
  return [auth = std::move(auth)](http::Request& request) -> std::optional<http::Response> {
    auto decision = decide(*auth, request);
    if (!decision) return answerCode(401, decision.error().error, decision.error().code);
    return std::nullopt;
  };
}

}  // namespace quorvane::api
