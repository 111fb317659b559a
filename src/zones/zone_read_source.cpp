/*
 * Copies byte strings into heap blocks that the source owns, filling each block from front to
 * back.
 */
#include "zones/zone_read_source.hpp"

#include <algorithm>
#include <cstring>

namespace quorvane::zones {

std::string_view ReadSource::keep(std::string_view bytes) {
  constexpr size_t kBlock = 64 * 1024;
  if (bytes.empty()) return {};
  // Also true on the first call, when both counters are 0. The tail of the previous block stays
  // unused.
  if (capacity_ - used_ < bytes.size()) {
    // Blocks never move, so views handed out stay valid.
    capacity_ = std::max(kBlock, bytes.size());
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity_));
    used_ = 0;
  }
  char* at = blocks_.back().get() + used_;
  std::memcpy(at, bytes.data(), bytes.size());
  used_ += bytes.size();
  return {at, bytes.size()};
}

}  // namespace quorvane::zones
