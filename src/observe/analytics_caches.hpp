#pragma once
// The two 30-second caches of the dashboard reads, built once with the
// handler context.

#include "observe/query_volume.hpp"
#include "observe/record_types.hpp"

namespace quorvane::analytics {

struct Caches {
  QueryVolumeCache volume;
  TypeCountCache types;
};

}  // namespace quorvane::analytics
