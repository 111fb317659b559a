/*
 * Splits configuration text into statements in a single forward pass, without interpreting them.
 * scanConfStatements runs a ConfScanner over a byte range, and scanOptionsBlock uses it twice: on
 * the whole text to find the options block, then on the inside of that block. Positions are
 * offsets into the full text in both passes, so they can be used directly to edit it. The first
 * error ends the scan and no partial result is returned.
 */
#include "bind/conf_statements.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quorvane::bind {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A slash counts as an end here because it may open a comment; skipWord makes the exception for a
// lone one.
bool endsWord(char c) {
  return isSpace(c) || c == '{' || c == '}' || c == ';' || c == '"' || c == '#' || c == '/';
}

// Changes only ASCII letters, whatever the locale. Quoted names are lowered too, so the words
// serve for comparing; the original spelling has to be taken from the text.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return out;
}

// Good for one run: statements() moves pos_ up to end_ and nothing sets it back. It holds only a
// view, so the text must outlive it.
class ConfScanner {
 public:
  ConfScanner(std::string_view text, size_t from, size_t to)
      : text_(text), pos_(from), end_(std::min(to, text.size())) {}

  Result<std::vector<ConfStatement>> statements() {
    std::vector<ConfStatement> out;
    std::optional<ConfStatement> open;
    int depth = 0;
    while (true) {
      if (auto skipped = skipBlankAndComments(); !skipped) return std::unexpected(skipped.error());
      if (pos_ >= end_) break;
      char c = text_[pos_];
      // Comments were skipped just before, so a comment above a statement lies outside its range.
      if (!open) open = ConfStatement{.begin = pos_};
      if (c == '{') {
        // Only the first block at the top level is recorded; depth still follows nested and later
        // ones so that their semicolons do not end the statement.
        if (depth++ == 0 && !open->blockOpen) open->blockOpen = pos_;
        ++pos_;
      } else if (c == '}') {
        if (depth == 0) return failAt(pos_, "\"}\" without \"{\"");
        if (--depth == 0 && !open->blockClose) open->blockClose = pos_;
        ++pos_;
      } else if (c == ';') {
        ++pos_;
        if (depth > 0) continue;
        open->end = pos_;
        out.push_back(std::move(*open));
        open.reset();
      } else {
        size_t start = pos_;
        if (auto word = skipWord(); !word) return std::unexpected(word.error());
        // Words inside or after the first block are passed over: `zone "a.test" { type master; };`
        // keeps just zone and "a.test".
        if (!open->blockOpen) open->words.push_back(lower(text_.substr(start, pos_ - start)));
      }
    }
    if (open && depth > 0) return failAt(*open->blockOpen, "\"{\" is never closed");
    if (open) return failAt(open->begin, "a statement without its \";\"");
    return out;
  }

 private:
  // Counts from the start of the whole text, not of the range, so errors inside a block still name
  // the line of the file.
  size_t lineOf(size_t at) const {
    return 1 + static_cast<size_t>(std::count(text_.begin(), text_.begin() + at, '\n'));
  }

  std::unexpected<Error> failAt(size_t at, std::string_view what) const {
    return fail(ErrorKind::Invalid, fmt::format("line {}: {}", lineOf(at), what));
  }

  Result<void> skipBlankAndComments() {
    while (pos_ < end_) {
      char c = text_[pos_];
      if (isSpace(c)) {
        ++pos_;
      } else if (c == '#' || text_.substr(pos_, 2) == "//") {
        while (pos_ < end_ && text_[pos_] != '\n') ++pos_;
      } else if (text_.substr(pos_, 2) == "/*") {
        size_t close = text_.find("*/", pos_ + 2);
        // A comment that closes beyond the range counts as unclosed, since the range ends first.
        if (close == std::string_view::npos || close + 2 > end_)
          return failAt(pos_, "\"/*\" is never closed");
        pos_ = close + 2;
      } else {
        return {};
      }
    }
    return {};
  }

  // One word or one quoted string (escapes kept inside it).
  Result<void> skipWord() {
    if (text_[pos_] == '"') {
      size_t start = pos_++;
      while (pos_ < end_ && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
      // Stepping over an escaped byte can carry pos_ past end_, hence the comparison with >=.
      if (pos_ >= end_) return failAt(start, "a quoted string is never closed");
      ++pos_;
      return {};
    }
    // A lone "/" is part of a word (an address prefix such as 10.0.0.0/8).
    while (pos_ < end_ && !(endsWord(text_[pos_]) && !isLoneSlash())) ++pos_;
    return {};
  }

  bool isLoneSlash() const {
    return text_[pos_] == '/' && text_.substr(pos_, 2) != "//" && text_.substr(pos_, 2) != "/*";
  }

  std::string_view text_;
  size_t pos_;
  // Never beyond the text, so the default npos means up to its end.
  size_t end_;
};

}  // namespace

Result<std::vector<ConfStatement>> scanConfStatements(std::string_view text, size_t from,
                                                      size_t to) {
  return ConfScanner(text, from, to).statements();
}

Result<std::optional<OptionsBlock>> scanOptionsBlock(std::string_view text) {
  auto top = scanConfStatements(text);
  if (!top) return std::unexpected(top.error());
  for (auto& statement : *top) {
    // The words must be exactly "options". The close can be read without a check below, because a
    // block left open would have failed the first scan.
    if (statement.words != std::vector<std::string>{"options"} || !statement.blockOpen) continue;
    auto inside = scanConfStatements(text, *statement.blockOpen + 1, *statement.blockClose);
    if (!inside) return std::unexpected(inside.error());
    return OptionsBlock{std::move(statement), std::move(*inside)};
  }
  // Success with an empty optional: no options block is not an error.
  return std::optional<OptionsBlock>{};
}

}  // namespace quorvane::bind
