#pragma once
// The C library's text for an errno value in the lower-case style of the
// service's other error texts ("open /x: no such file or directory").

#include <cstring>
#include <string>

namespace quorvane::sys {

inline std::string errnoText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

}  // namespace quorvane::sys
