#include "zones/zone_lexer.hpp"

#include <fmt/format.h>

namespace quorvane::zones {
namespace {

constexpr bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Characters that end an unquoted field.
constexpr bool endsField(char c) {
  return isBlank(c) || c == '\n' || c == ';' || c == '(' || c == ')' || c == '"';
}

}  // namespace

bool ZoneLexer::stop(std::string what) {
  error_ = ZoneSyntaxError{line_, std::move(what)};
  pos_ = text_.size();
  return false;
}

// Called at every line end (and at the end of the text): the line with its
// terminator must fit the limit.
bool ZoneLexer::checkLineLength() {
  size_t length = pos_ - lineStart_ + (pos_ < text_.size() ? 1 : 0);
  if (length <= kMaxZoneLine) return true;
  stop(fmt::format("line {} is longer than {} bytes", line_, kMaxZoneLine));
  error_->stopsReading = true;
  return false;
}

void ZoneLexer::skipComment() {
  while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
}

bool ZoneLexer::readQuoted(ZoneEntry& entry) {
  size_t start = pos_++;
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] != '\n') {
      pos_ += 2;
    } else if (c == '"') {
      ++pos_;
      entry.fields.push_back({text_.substr(start, pos_ - start), true});
      return true;
    } else if (c == '\n') {
      break;
    } else {
      ++pos_;
    }
  }
  return stop("unterminated quoted string");
}

bool ZoneLexer::readPlain(ZoneEntry& entry) {
  size_t start = pos_;
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '\\') {
      // Nothing to escape at a line's end; BIND's reading of it is not kept.
      if (pos_ + 1 >= text_.size() || text_[pos_ + 1] == '\n' || text_[pos_ + 1] == '\r')
        return stop("a backslash at the end of a line");
      pos_ += 2;
    } else if (endsField(c) && !(c == '"' && pos_ > start)) {
      break;
    } else {
      ++pos_;
    }
  }
  entry.fields.push_back({text_.substr(start, pos_ - start), false});
  return true;
}

bool ZoneLexer::next(ZoneEntry& entry) {
  entry.fields.clear();
  entry.line = line_;
  entry.blankOwner = false;
  entry.oneLine = true;
  if (error_) return false;
  int depth = 0;
  size_t openedOn = 0;
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '\n') {
      if (!checkLineLength()) return false;
      ++pos_;
      ++line_;
      lineStart_ = pos_;
      entryStart_ = pos_;
      if (depth == 0 && !entry.fields.empty()) return true;
      if (!entry.fields.empty()) entry.oneLine = false;
      continue;
    }
    // BIND ends a line at a CR of its own, as at a LF, outside parentheses:
    // what follows is a new entry, a directive perhaps. Lines are still
    // numbered by LF, as BIND numbers them.
    if (c == '\r' && depth == 0 && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n')) {
      ++pos_;
      entryStart_ = pos_;
      if (!entry.fields.empty()) return true;
      continue;
    }
    if (entry.fields.empty() && depth == 0 && pos_ == entryStart_) {
      entry.line = line_;
      entry.blankOwner = isBlank(c);
    }
    if (isBlank(c)) {
      ++pos_;
    } else if (c == ';') {
      skipComment();
    } else if (c == '(') {
      if (depth++ == 0) openedOn = line_;
      ++pos_;
    } else if (c == ')') {
      if (depth == 0) return stop("\")\" without \"(\"");
      --depth;
      ++pos_;
    } else if (c == '"') {
      if (!readQuoted(entry)) return false;
    } else if (!readPlain(entry)) {
      return false;
    }
  }
  if (!checkLineLength()) return false;
  if (depth > 0) {
    line_ = openedOn;
    partial_ = !entry.fields.empty();
    return stop("\"(\" is never closed");
  }
  return !entry.fields.empty();
}

}  // namespace quorvane::zones
