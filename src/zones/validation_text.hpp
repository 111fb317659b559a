#pragma once
// Small text steps shared by the name checks and the glue logic.

#include <string>
#include <string_view>

#include "sys/text.hpp"

namespace quorvane::validation {

using sys::trimSpace;

// DNS names compare case-insensitively in ASCII only.
inline std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

inline std::string_view dropTrailingDot(std::string_view text) {
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

}  // namespace quorvane::validation
