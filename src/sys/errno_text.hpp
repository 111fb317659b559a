#pragma once
// The C library's text for an errno value in the lower-case style of the
// service's other error texts ("open /x: no such file or directory").

#include <cstring>
#include <string>

#include "sys/text.hpp"

namespace quorvane::sys {

inline std::string errnoText(int err) {
  return lowerFirst(std::strerror(err));
}

}  // namespace quorvane::sys
