#pragma once
// Splits BIND configuration text into its statements, the way named's parser
// groups them: words, quoted strings, "{ }" blocks, ending at a ";" outside
// any block; "//", "#" and "/* */" comments skipped. Only the shape is read,
// no statement is interpreted, so a file can be changed statement by
// statement and every other byte kept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::bind {

struct ConfStatement {
  size_t begin = 0;  // first byte of its first word
  size_t end = 0;    // one past its ";"
  // The words before its first block, lower case, quotes kept:
  // {"check-names", "master", "warn"}, {"options"}, {"zone", "\"a.test\""}.
  std::vector<std::string> words;
  // Its first block: the "{" and the matching "}".
  std::optional<size_t> blockOpen;
  std::optional<size_t> blockClose;
};

// The statements of text[from, to): the whole text, or the inside of a block.
// An unclosed comment, string or block, a stray "}" or a statement without
// its ";" is an error naming the line.
Result<std::vector<ConfStatement>> scanConfStatements(std::string_view text, size_t from = 0,
                                                      size_t to = std::string_view::npos);

struct OptionsBlock {
  ConfStatement statement;            // `options { ... };` itself
  std::vector<ConfStatement> inside;  // the options it sets
};

// The first top-level `options { }`, or nothing when there is none.
Result<std::optional<OptionsBlock>> scanOptionsBlock(std::string_view text);

}  // namespace quorvane::bind
