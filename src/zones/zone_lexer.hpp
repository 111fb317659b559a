#pragma once
// Splits master-file text into entries the way BIND's lexer does: fields
// separated by blanks, ";" comments up to the LF, "( )" joining lines, a lone
// CR ending a line as LF does, quoted strings and backslash escapes kept
// inside their field. An entry is one directive or
// one record, with the line it starts on and whether its owner was left
// blank. Fields are views into the text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace quorvane::zones {

struct ZoneField {
  std::string_view text;  // as written, quotes and escapes included
  bool quoted = false;
};

struct ZoneEntry {
  size_t line = 0;          // 1-based line the entry starts on
  bool blankOwner = false;  // began with white space: continues the previous owner
  bool oneLine = true;      // all fields on the starting line
  std::vector<ZoneField> fields;
};

// A fault that stops the lexer: the line and what is wrong there.
struct ZoneSyntaxError {
  size_t line = 0;
  std::string what;
  bool stopsReading = false;  // an over-long line: the file cannot be read on
};

class ZoneLexer {
 public:
  explicit ZoneLexer(std::string_view text) : text_(text) {}

  // Fills `entry` (its storage reused) with the next entry; false at the end
  // of the text or after an error.
  bool next(ZoneEntry& entry);
  const std::optional<ZoneSyntaxError>& error() const { return error_; }
  // After next() is false: the fields it left in its entry were read before
  // an unclosed "(" ran into the end of the text.
  bool partial() const { return partial_; }
  // The line the lexer reached; after an error, the line of the error.
  size_t line() const { return line_; }

 private:
  bool stop(std::string what);
  bool checkLineLength();
  bool readQuoted(ZoneEntry& entry);
  bool readPlain(ZoneEntry& entry);
  void skipComment();

  std::string_view text_;
  size_t pos_ = 0;
  size_t line_ = 1;
  size_t lineStart_ = 0;
  size_t entryStart_ = 0;  // after the last line end, a lone CR included
  std::optional<ZoneSyntaxError> error_;
  bool partial_ = false;
};

// A line together with its terminator must fit in this many bytes.
inline constexpr size_t kMaxZoneLine = 65536;

}  // namespace quorvane::zones
