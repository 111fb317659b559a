/*
 * Converts names between the forms a master file uses and the forms records keep, and decodes TTLs
 * and escapes. Absolute names are held without their final dot and the root as empty text; the dot
 * is cut on reading and put back where a field needs it. Whether a dot separates labels depends on
 * the run of backslashes before it, which isAbsolute and endsWithLabels both count.
 */
#include "zones/zone_names.hpp"

namespace quorvane::zones::names {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The name ends with "." + suffix (case-insensitive) where that dot is a
// label separator.
bool endsWithLabels(std::string_view name, std::string_view suffix) {
  if (name.size() <= suffix.size() + 1) return false;
  size_t dot = name.size() - suffix.size() - 1;
  if (name[dot] != '.' || !sameName(name.substr(dot + 1), suffix)) return false;
  // An odd run of backslashes escapes the dot: a\.example.com has the first label a.example and is
  // not below example.com, while a\\.example.com is.
  size_t slashes = 0;
  for (size_t i = dot; i > 0 && name[i - 1] == '\\'; --i) ++slashes;
  return slashes % 2 == 0;
}

bool hasDot(std::string_view name) {
  return name.find('.') != std::string_view::npos;
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

bool isAbsolute(std::string_view name) {
  if (name.empty() || name.back() != '.') return false;
  size_t slashes = 0;
  for (size_t i = name.size() - 1; i > 0 && name[i - 1] == '\\'; --i) ++slashes;
  return slashes % 2 == 0;
}

std::string absolute(std::string_view field, std::string_view origin) {
  if (field == "@") return std::string(origin);
  if (isAbsolute(field)) return std::string(field.substr(0, field.size() - 1));
  if (origin.empty()) return std::string(field);
  std::string out(field);
  out += '.';
  out += origin;
  return out;
}

std::string relativeToZone(std::string_view name, std::string_view zone) {
  if (sameName(name, zone)) return "@";
  // Below the root zone there are no labels to cut, so the name stays whole.
  if (zone.empty()) return name.empty() ? "." : std::string(name);
  if (endsWithLabels(name, zone)) return std::string(name.substr(0, name.size() - zone.size() - 1));
  return name.empty() ? "." : std::string(name);
}

std::string hostValue(std::string_view field, std::string_view origin, std::string_view zone) {
  bool inZoneOrigin = sameName(origin, zone);
  // With origin and zone equal, a bare label such as mail keeps its short form. Read under the
  // origin sub.example.com in zone example.com, it must become mail.sub.example.com to keep its
  // meaning.
  if (inZoneOrigin && (field == "@" || (!isAbsolute(field) && !hasDot(field))))
    return std::string(field);
  std::string name = absolute(field, origin);
  if (name.empty()) return ".";
  if (!hasDot(name)) name += '.';  // a single absolute label keeps its dot
  return name;
}

void appendOwnerField(std::string& out, std::string_view name, std::string_view origin) {
  if (sameName(name, origin)) {
    out += '@';
  } else if (!origin.empty() && endsWithLabels(name, origin)) {
    out.append(name.substr(0, name.size() - origin.size() - 1));
  } else {
    // Under a non-empty origin the root's empty name comes out as a lone dot.
    out.append(name);
    out += '.';
  }
}

std::string ownerField(std::string_view name, std::string_view origin) {
  std::string out;
  appendOwnerField(out, name, origin);
  return out;
}

std::optional<int64_t> parseTTL(std::string_view field) {
  if (field.empty() || !isDigit(field.front())) return std::nullopt;
  uint64_t total = 0, number = 0;
  bool pendingNumber = false;
  for (char c : field) {
    if (isDigit(c)) {
      number = number * 10 + uint64_t(c - '0');
      // Checked at each digit, so neither the number nor its product with a week's seconds can
      // overflow 64 bits.
      if (number > 0xffffffffULL) return std::nullopt;
      pendingNumber = true;
      continue;
    }
    if (!pendingNumber) return std::nullopt;
    uint64_t unit = 0;
    switch (lower(c)) {
      case 'w': unit = 604800; break;
      case 'd': unit = 86400; break;
      case 'h': unit = 3600; break;
      case 'm': unit = 60; break;
      case 's': unit = 1; break;
      default: return std::nullopt;
    }
    // 1h30m adds 3600 and 1800 to give 5400; units may repeat and come in any order.
    total += number * unit;
    if (total > 0xffffffffULL) return std::nullopt;
    number = 0;
    pendingNumber = false;
  }
  total += number;  // a last group without a unit counts seconds
  if (total > 0xffffffffULL) return std::nullopt;
  return int64_t(total);
}

Unescaped unescapeAt(std::string_view text, size_t at) {
  if (at + 3 < text.size() && isDigit(text[at + 1]) && isDigit(text[at + 2]) &&
      isDigit(text[at + 3])) {
    int value = (text[at + 1] - '0') * 100 + (text[at + 2] - '0') * 10 + (text[at + 3] - '0');
    // A value over 255 is no byte: \300 falls through to the two-byte form, which gives 3 and
    // leaves 00 as plain text.
    if (value <= 255) return {char(value), 4};
  }
  if (at + 1 < text.size()) return {text[at + 1], 2};
  // A backslash at the very end stands for itself with length 1, so a caller's loop still moves
  // on.
  return {'\\', 1};
}

}  // namespace quorvane::zones::names
