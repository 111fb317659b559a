#include "bind/conf_includes.hpp"

#include <optional>

namespace quorvane::bind {
namespace {

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// One past a comment starting at `at`, or nullopt when none starts there.
std::optional<std::size_t> pastComment(std::string_view text, std::size_t at) {
  if (text[at] == '#' || text.substr(at, 2) == "//") {
    auto newline = text.find('\n', at);
    return newline == std::string_view::npos ? text.size() : newline;
  }
  if (text.substr(at, 2) == "/*") {
    auto close = text.find("*/", at + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
  }
  return std::nullopt;
}

// One past the quoted string starting at `at` (a backslash escapes the next
// byte); npos when it never closes.
std::size_t pastString(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

std::size_t pastBlanks(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n') {
      ++at;
    } else if (auto past = pastComment(text, at)) {
      at = *past;
    } else {
      break;
    }
  }
  return at;
}

// `include "file";` from the keyword at `at`, or nullopt when the text there
// is not that statement.
std::optional<IncludeStatement> statementAt(std::string_view text, std::size_t at) {
  IncludeStatement found{.begin = at};
  std::size_t quote = pastBlanks(text, at + 7);
  if (quote >= text.size() || text[quote] != '"') return std::nullopt;
  std::size_t closed = pastString(text, quote);
  if (closed == std::string_view::npos || closed == quote + 2) return std::nullopt;
  std::size_t semicolon = pastBlanks(text, closed);
  if (semicolon >= text.size() || text[semicolon] != ';') return std::nullopt;
  found.pathBegin = quote + 1;
  found.pathEnd = closed - 1;
  found.path = std::string(text.substr(found.pathBegin, found.pathEnd - found.pathBegin));
  found.end = semicolon + 1;
  return found;
}

}  // namespace

std::vector<IncludeStatement> findIncludes(std::string_view text) {
  std::vector<IncludeStatement> found;
  std::size_t at = 0;
  while (at < text.size()) {
    if (auto past = pastComment(text, at)) {
      at = *past;
    } else if (text[at] == '"') {
      at = pastString(text, at);
    } else if (text.substr(at, 7) == "include" && (at == 0 || !isWordChar(text[at - 1])) &&
               (at + 7 == text.size() || !isWordChar(text[at + 7]))) {
      auto statement = statementAt(text, at);
      at = statement ? statement->end : at + 7;
      if (statement) found.push_back(std::move(*statement));
    } else {
      ++at;
    }
  }
  return found;
}

}  // namespace quorvane::bind
