/*
 * Decodes text one character at a time and writes each back either as it is or as an escape.
 * quoteText drives the loop: decodeUtf8 reports a value and how far to advance, and valid
 * characters go through appendEscaped, which quoteChar shares. Bytes that do not decode skip that
 * step and are written as raw hex, so the original byte stays readable in the message.
 */
#include "core/quote.hpp"

#include <fmt/core.h>
#include <algorithm>
#include <array>

namespace quorvane {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Both ends are included; a single character has first equal to last.
struct Range {
  char32_t first, last;
};

// Characters that are not shown as they are although they are assigned:
// format characters, separators other than the ASCII blank, private use and
// noncharacters. Unassigned code points are shown as they are.
constexpr std::array kHidden{
    Range{0x00A0, 0x00A0},   Range{0x00AD, 0x00AD},   Range{0x0600, 0x0605},
    Range{0x061C, 0x061C},   Range{0x06DD, 0x06DD},   Range{0x070F, 0x070F},
    Range{0x0890, 0x0891},   Range{0x08E2, 0x08E2},   Range{0x1680, 0x1680},
    Range{0x180E, 0x180E},   Range{0x2000, 0x200F},   Range{0x2028, 0x202F},
    Range{0x205F, 0x2064},   Range{0x2066, 0x206F},   Range{0x3000, 0x3000},
    Range{0xE000, 0xF8FF},   Range{0xFDD0, 0xFDEF},   Range{0xFEFF, 0xFEFF},
    Range{0xFFF9, 0xFFFB},   Range{0x110BD, 0x110BD}, Range{0x110CD, 0x110CD},
    Range{0x13430, 0x1343F}, Range{0x1BCA0, 0x1BCA3}, Range{0x1D173, 0x1D17A},
    Range{0xE0001, 0xE0001}, Range{0xE0020, 0xE007F}, Range{0xF0000, 0x10FFFF},
};

bool isPrintable(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c != 0x7F;
  if (c < 0xA0) return false;                // C1 controls
  // The mask drops the plane and the lowest bit, so U+1FFFE and U+1FFFF both come out as 0xFFFE.
  if ((c & 0xFFFE) == 0xFFFE) return false;  // U+xFFFE and U+xFFFF of every plane
  return std::none_of(kHidden.begin(), kHidden.end(),
                      [c](const Range& r) { return c >= r.first && c <= r.last; });
}

bool isScalarValue(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Expects a scalar value; the callers check that beforehand. For U+00E9 the two-byte branch gives
// 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One valid character, escaped as needed for the given quote character.
void appendEscaped(std::string& out, char32_t c, char quote) {
  // Tested before isPrintable, which would let both through bare. Only the quote in use is
  // escaped, so an apostrophe stays plain inside double quotes.
  if (c == static_cast<char32_t>(quote) || c == U'\\') {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (isPrintable(c)) {
    appendUtf8(out, c);
    return;
  }
  switch (c) {
    case U'\a': out += "\\a"; return;
    case U'\b': out += "\\b"; return;
    case U'\f': out += "\\f"; return;
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    case U'\t': out += "\\t"; return;
    case U'\v': out += "\\v"; return;
    default: break;
  }
  auto code = static_cast<unsigned>(c);
  if (c < 0x20 || c == 0x7F) {
    out += fmt::format("\\x{:02x}", code);
  } else if (c < 0x10000) {
    out += fmt::format("\\u{:04x}", code);
  } else {
    out += fmt::format("\\U{:08x}", code);
  }
}

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

DecodedChar decodeUtf8(std::string_view text) {
  // Empty text also gets length 1, so a caller has to test for the end before it advances.
  const DecodedChar invalid{kReplacement, 1, false};
  if (text.empty()) return invalid;
  auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1, true};
  size_t length = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes; anything below it is an overlong form. C0 80
  // decodes to 0, which is under 0x80 and is rejected.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return invalid;
  }
  // Must come before the loop, which reads up to length bytes.
  if (text.size() < length) return invalid;
  for (size_t i = 1; i < length; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!isContinuation(byte)) return invalid;
    // Each further byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    value = (value << 6) | (byte & 0x3F);
  }
  if (value < minimum || !isScalarValue(value)) return invalid;
  return {value, length, true};
}

std::string quoteText(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    auto decoded = decodeUtf8(text);
    if (decoded.valid) {
      appendEscaped(out, decoded.value, '"');
    } else {
      // Only the first byte is consumed, so the surrogate ED A0 80 comes out as \xed\xa0\x80 over
      // three rounds.
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[0]));
    }
    text.remove_prefix(decoded.length);
  }
  out += '"';
  return out;
}

std::string quoteChar(char32_t character) {
  if (!isScalarValue(character)) character = kReplacement;
  std::string out = "'";
  appendEscaped(out, character, '\'');
  out += '\'';
  return out;
}

}  // namespace quorvane
