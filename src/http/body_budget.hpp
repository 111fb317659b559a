#pragma once
// The bytes of request bodies held in memory at once across all connections
// of a server. Each body reserves what it announces, or what arrives when it
// announces nothing; past the budget the request is refused with 503, so a
// crowd of large uploads cannot grow the process without bound.

#include <atomic>
#include <cstdint>
#include <memory>

namespace quorvane::http {

class BodyBudget : public std::enable_shared_from_this<BodyBudget> {
 public:
  explicit BodyBudget(std::uint64_t bytes) : limit_(bytes) {}

  // One body's share; given back when destroyed or reset.
  class Reservation {
   public:
    Reservation() = default;
    explicit Reservation(std::shared_ptr<BodyBudget> budget) : budget_(std::move(budget)) {}
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    ~Reservation() { reset(); }

    // Grows the share to at least bytes; false (share unchanged) when the
    // budget has not that much left. Without a budget every size fits.
    bool cover(std::uint64_t bytes);
    void reset();
    std::uint64_t held() const { return held_; }

   private:
    std::shared_ptr<BodyBudget> budget_;
    std::uint64_t held_ = 0;
  };

  Reservation open() { return Reservation(shared_from_this()); }
  std::uint64_t inUse() const { return used_.load(); }

 private:
  bool take(std::uint64_t bytes);
  void give(std::uint64_t bytes) { used_.fetch_sub(bytes); }

  const std::uint64_t limit_;
  std::atomic<std::uint64_t> used_{0};
};

}  // namespace quorvane::http
