/*
 * Observing adds to one bucket, the sum and the count as separate atomics; a snapshot turns the
 * buckets into running totals and evens out what changed meanwhile.
 */
#include "metrics/instruments.hpp"

#include <algorithm>

namespace quorvane::metrics {

std::shared_ptr<void> holdGauge(Gauge* gauge) {
  if (gauge == nullptr) return nullptr;
  gauge->add(1);
  // The deleter frees nothing: it lowers the gauge when the last copy of the handle goes, so the
  // gauge must outlive every copy.
  return std::shared_ptr<void>(gauge, [](Gauge* held) { held->add(-1); });
}

Histogram::Histogram(std::span<const double> bounds)
    : bounds_(bounds.first(std::min(bounds.size(), kMaxBuckets))) {}

void Histogram::observe(std::chrono::nanoseconds elapsed) {
  double seconds = std::chrono::duration<double>(elapsed).count();
  // Finds the first bound not below the value: exactly 0.005 s lands in the 0.005 bucket, and
  // anything past the last bound raises only sum and count.
  auto bucket = std::ranges::lower_bound(bounds_, seconds) - bounds_.begin();
  if (static_cast<std::size_t>(bucket) < bounds_.size())
    buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
  sumNanos_.fetch_add(static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count())),
                      std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
}

Histogram::Snapshot Histogram::snapshot() const {
  Snapshot out;
  out.bounds = bounds_;
  // The count first: buckets observed after it may only make them larger,
  // and the +Inf bucket must hold at least every finite one.
  out.count = count_.load(std::memory_order_relaxed);
  std::uint64_t running = 0;
  for (std::size_t i = 0; i < bounds_.size(); ++i) {
    running += buckets_[i].load(std::memory_order_relaxed);
    out.cumulative[i] = running;
  }
  // Lifts a count that was read before newer buckets.
  out.count = std::max(out.count, running);
  out.sumSeconds = static_cast<double>(sumNanos_.load(std::memory_order_relaxed)) / 1e9;
  return out;
}

}  // namespace quorvane::metrics
