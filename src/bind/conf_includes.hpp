#pragma once
// The include statements of a BIND configuration text, found the way BIND's
// lexer sees them: comments (//, #, /* */) and quoted strings are skipped.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::bind {

struct IncludeStatement {
  std::size_t begin = 0;                   // the "include" keyword
  std::size_t end = 0;                     // one past the closing ';'
  std::size_t pathBegin = 0, pathEnd = 0;  // the file name between its quotes
  std::string path{};
};

std::vector<IncludeStatement> findIncludes(std::string_view text);

}  // namespace quorvane::bind
