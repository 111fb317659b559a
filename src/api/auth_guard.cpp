/*
 * Authenticates a request and stamps the token it used on a detached thread, so the answer does
 * not wait for the store. The guard calls checkRequestAuth, which hands an accepted token's ID to
 * the recorder. A shared counter lets waitIdle block until the running stamps have ended.
 */
#include "api/auth_guard.hpp"

#include <thread>

#include "api/json_response.hpp"

namespace quorvane::api {

void UsageRecorder::record(std::string tokenId) {
  {
    // Counted before the thread starts, so waitIdle cannot miss a stamp that has not begun to run.
    std::lock_guard lock(running_->mutex);
    ++running_->count;
  }
  // The lambda holds its own share of the counter, so a detached thread can still unlock the mutex
  // after the recorder is gone.
  auto finished = [running = running_] {
    std::lock_guard lock(running->mutex);
    if (--running->count == 0) running->done.notify_all();
  };
  try {
    std::thread([&tokens = tokens_, finished, id = std::move(tokenId)] {
      tokens.RecordUsage(id);
      finished();
    }).detach();
  } catch (const std::system_error&) {
    // Usage stamps are best effort; the request goes on without one.
    finished();
  }
}

void UsageRecorder::waitIdle() {
  std::unique_lock lock(running_->mutex);
  running_->done.wait(lock, [this] { return running_->count == 0; });
}

std::optional<http::Response> checkRequestAuth(const Authenticator& auth, http::Request& request) {
  request.context.auditIP = request.clientAddress;
  access::AuthCredentials credentials{request.headers.get("X-API-Key"),
                                      request.headers.get("Authorization")};
  auto decision = access::authenticate(credentials, auth.tokens, auth.keys, auth.now());
  if (!decision) return answerCode(401, decision.error().error, decision.error().code);
  if (decision->auditUser) request.context.auditUser = std::move(decision->auditUser);
  if (decision->usedTokenId) auth.usage.record(std::move(*decision->usedTokenId));
  return std::nullopt;
}

http::Guard AuthMiddleware(std::shared_ptr<const Authenticator> auth) {
  return
      [auth = std::move(auth)](http::Request& request) { return checkRequestAuth(*auth, request); };
}

}  // namespace quorvane::api
