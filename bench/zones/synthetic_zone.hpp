#pragma once
// A zone file of a given size in the writer's own style, with a mix of the
// record types the service manages. Valid for named-checkzone.

#include <cstddef>
#include <string>

namespace quorvane::zones::bench {

std::string syntheticZoneText(size_t records);

}  // namespace quorvane::zones::bench
