#pragma once
// How many records of each type the managed zones hold.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "observe/fresh_cache.hpp"

namespace quorvane::analytics {

struct TypeCount {
  std::string type;
  int64_t count = 0;
};

// Keyed by mount point.
using TypeCountCache = FreshCache<std::string, std::vector<TypeCount>>;

// Largest count first; equal counts by type name in byte order.
std::vector<TypeCount> rankTypeCounts(const std::map<std::string, int64_t>& counts);

}  // namespace quorvane::analytics
