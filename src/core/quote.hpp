#pragma once
// Quoting for texts shown inside error messages: printable characters stay,
// quotes and backslashes are escaped, everything else becomes an escape, so
// a message never carries a raw control character or a broken byte.

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Double-quoted text. Control characters as \n, \t, \x00 ...; other
// non-printable characters as \u00ad or \U000e0001; bytes that are not valid
// UTF-8 as \xff.
std::string quoteText(std::string_view text);

// A single character in single quotes ('W', '\'', '\n', 'é'). A value that
// is not a Unicode scalar value is shown as the replacement character.
std::string quoteChar(char32_t character);

// One decoded character of UTF-8 text and its length in bytes. Invalid
// sequences (overlong, surrogate, beyond U+10FFFF, truncated) decode as
// U+FFFD with length 1, so a scan always moves forward.
struct DecodedChar {
  char32_t value;
  size_t length;
  bool valid;
};
DecodedChar decodeUtf8(std::string_view text);

}  // namespace quorvane
