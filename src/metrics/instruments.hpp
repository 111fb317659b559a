#pragma once
// Lock-free instruments: counters, gauges and fixed-bucket histograms. A
// scrape reads them with relaxed loads; the totals may be a moment apart
// from one another, which Prometheus tolerates.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quorvane::metrics {

class Counter {
 public:
  void inc(std::uint64_t by = 1) { value_.fetch_add(by, std::memory_order_relaxed); }
  std::uint64_t value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

class Gauge {
 public:
  void add(std::int64_t by) { value_.fetch_add(by, std::memory_order_relaxed); }
  void set(std::int64_t to) { value_.store(to, std::memory_order_relaxed); }
  std::int64_t value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> value_{0};
};

// Raises the gauge by one for as long as the returned handle lives; a null
// gauge gives a handle that does nothing.
std::shared_ptr<void> holdGauge(Gauge* gauge);

// Upper bounds in seconds, ascending; +Inf is implied.
inline constexpr std::size_t kMaxBuckets = 16;

// Request latencies: a health check in a millisecond, a bulk change of a
// large zone in seconds.
inline constexpr std::array<double, 13> kRequestBounds{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                       0.25,  0.5,    1,     2.5,  5,     10};
// Zone change phases reach further: a reload of a large zone, or the wait
// until BIND serves it, can take tens of seconds.
inline constexpr std::array<double, 15> kPhaseBounds{
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

class Histogram {
 public:
  explicit Histogram(std::span<const double> bounds = kRequestBounds);
  void observe(std::chrono::nanoseconds elapsed);

  struct Snapshot {
    std::span<const double> bounds;
    std::array<std::uint64_t, kMaxBuckets> cumulative{};  // per bound, counts at or below it
    std::uint64_t count = 0;
    double sumSeconds = 0;
  };
  Snapshot snapshot() const;

 private:
  std::span<const double> bounds_;
  std::array<std::atomic<std::uint64_t>, kMaxBuckets> buckets_{};  // non-cumulative
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::uint64_t> sumNanos_{0};
};

// Runs fn and observes how long it took.
template <typename Fn>
auto timed(Histogram* histogram, Fn&& fn) {
  auto started = std::chrono::steady_clock::now();
  struct Observe {
    Histogram* h;
    std::chrono::steady_clock::time_point started;
    ~Observe() {
      if (h) h->observe(std::chrono::steady_clock::now() - started);
    }
  } observe{histogram, started};
  return fn();
}

}  // namespace quorvane::metrics
