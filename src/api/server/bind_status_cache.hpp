#pragma once
// BIND's service status for the open health check. Asking systemd starts a
// process, so an anonymous crowd must not do it per request: the answer is
// kept for a short while, and callers that arrive while it is being renewed
// wait for that one renewal and share it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "bind/service_status.hpp"

namespace quorvane::api {

class BindStatusCache {
 public:
  using Probe = std::function<bind::ServiceStatus()>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr std::chrono::milliseconds kFreshFor{2000};

  explicit BindStatusCache(
      Probe probe, std::chrono::milliseconds freshFor = kFreshFor,
      Clock clock = [] { return std::chrono::steady_clock::now(); })
      : probe_(std::move(probe)), freshFor_(freshFor), clock_(std::move(clock)) {}

  bind::ServiceStatus get();

 private:
  struct Taken {
    bind::ServiceStatus status;
    std::chrono::steady_clock::time_point at;
  };

  const Probe probe_;
  const std::chrono::milliseconds freshFor_;
  const Clock clock_;
  std::mutex mutex_;
  std::condition_variable renewed_;
  std::optional<Taken> last_;
  bool renewing_ = false;
  unsigned long renewals_ = 0;
};

}  // namespace quorvane::api
