#include "http/body_budget.hpp"

#include <algorithm>
#include <utility>

namespace quorvane::http {
namespace {

// Bodies that arrive in pieces grow their share by at least this much, so
// the shared counter is touched once per step, not once per packet.
constexpr std::uint64_t kStep = 64u << 10;

}  // namespace

BodyBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::move(other.budget_)), held_(std::exchange(other.held_, 0)) {}

BodyBudget::Reservation& BodyBudget::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    reset();
    budget_ = std::move(other.budget_);
    held_ = std::exchange(other.held_, 0);
  }
  return *this;
}

bool BodyBudget::Reservation::cover(std::uint64_t bytes) {
  if (!budget_) return true;
  if (bytes <= held_) return true;
  std::uint64_t wanted = bytes - held_;
  // A step past the need, unless only the exact need still fits.
  std::uint64_t generous = std::max(wanted, kStep);
  if (budget_->take(generous)) {
    held_ += generous;
    return true;
  }
  if (generous != wanted && budget_->take(wanted)) {
    held_ += wanted;
    return true;
  }
  return false;
}

void BodyBudget::Reservation::reset() {
  if (budget_ && held_ > 0) budget_->give(held_);
  held_ = 0;
}

bool BodyBudget::take(std::uint64_t bytes) {
  std::uint64_t used = used_.load();
  do {
    if (bytes > limit_ || used > limit_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes));
  return true;
}

}  // namespace quorvane::http
