#include "observe/record_types.hpp"

#include <algorithm>

namespace quorvane::analytics {

std::vector<TypeCount> rankTypeCounts(const std::map<std::string, int64_t>& counts) {
  std::vector<TypeCount> ranked;
  ranked.reserve(counts.size());
  for (const auto& [type, count] : counts) ranked.push_back({type, count});
  // The map is already in byte order of the names, so a stable sort by
  // count keeps ties in that order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const TypeCount& a, const TypeCount& b) { return a.count > b.count; });
  return ranked;
}

}  // namespace quorvane::analytics
