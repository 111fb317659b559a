/*
 * Renders record data as zone file text, appending to a buffer the caller owns. appendValue picks
 * the form by record type and leaves names, numbers, TXT strings and addresses to the helpers; the
 * functions that return strings mostly wrap the same helpers, so a value measured or shown alone
 * matches what is written. Types are compared in upper case, and nothing here refuses a value, so
 * checks belong before this step.
 */
#include "zones/zone_format.hpp"

#include <algorithm>
#include <charconv>

#include "sys/text.hpp"
#include "zones/validation.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {
namespace {

// A DNS character string holds at most 255 bytes. Pieces are measured with their backslashes, so
// one with escapes holds less content than that.
constexpr size_t kTXTPiece = 255;

bool needsEscape(char c) {
  return c == '"' || c == '\\';
}

// Quoted pieces of at most 255 bytes; a piece never ends between a
// backslash and the character it escapes.
void appendPieces(std::string& out, std::string_view escaped) {
  bool first = true;
  while (!escaped.empty()) {
    size_t i = 0;
    while (i < escaped.size() && i < kTXTPiece) i += escaped[i] == '\\' ? 2 : 1;
    // With 254 plain characters before an escape, i goes from 254 to 256 and back to 254, and the
    // escape opens the next piece.
    if (i > kTXTPiece) i -= 2;  // the last escape straddled the limit
    i = std::min(i, escaped.size());
    if (!first) out += ' ';
    first = false;
    out += '"';
    out.append(escaped.substr(0, i));
    out += '"';
    escaped.remove_prefix(i);
  }
}

// An address given in IPv4-mapped IPv6 form is written dotted: BIND reads
// only the dotted form in A data.
void appendAddress(std::string& out, std::string_view value) {
  if (value.find(':') != std::string_view::npos) {
    if (auto dotted = validation::dottedFromMapped(value)) {
      out += *dotted;
      return;
    }
  }
  out.append(value);
}

}  // namespace

void appendNumber(std::string& out, int64_t n) {
  // The longest int64_t takes 20 characters, sign included. to_chars adds no terminator, hence the
  // append by range.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

void appendFqdn(std::string& out, std::string_view name) {
  out.append(name);
  // "mail.example.net" gains a dot, or BIND would append the origin to it. A single label such as
  // "www" stays relative to the origin on purpose.
  bool keep =
      name.empty() || name == "@" || name.back() == '.' || name.find('.') == std::string_view::npos;
  if (!keep) out += '.';
}

void appendTXT(std::string& out, std::string_view text) {
  // One outer pair of quotes is taken as notation and the rest as raw content, so backslashes
  // inside are escaped again. The size test keeps a lone quote as content.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  bool plain = text.find_first_of("\"\\") == std::string_view::npos;
  // Also handles empty text, which must be written as ""; appendPieces would write nothing for it.
  if (plain && text.size() <= kTXTPiece) {
    out += '"';
    out.append(text);
    out += '"';
    return;
  }
  // The escaped string is a temporary that lives until this call returns, so the view must not be
  // kept.
  appendPieces(out, plain ? text : std::string_view(txtEscape(text)));
}

void appendValue(std::string& out, const DNSRecord& r) {
  const std::string& type = r.Type;
  // Blanks around a host name are kept in the record but not written: a
  // dot after them would make the name relative.
  std::string_view host = sys::trimSpace(r.Value);
  if (type == "MX") {
    // Numbers the record lacks get defaults: 10 for MX, and 0, 0 and 80 for SRV.
    appendNumber(out, r.Priority.value_or(10));
    out += ' ';
    appendFqdn(out, host);
  } else if (type == "SRV") {
    appendNumber(out, r.Priority.value_or(0));
    out += ' ';
    appendNumber(out, r.Weight.value_or(0));
    out += ' ';
    appendNumber(out, r.Port.value_or(80));
    out += ' ';
    appendFqdn(out, host);
  } else if (type == "TXT") {
    appendTXT(out, r.Value);
  } else if (type == "NS" || type == "CNAME" || type == "PTR") {
    appendFqdn(out, host);
  } else if (type == "A") {
    appendAddress(out, r.Value);
  } else {
    // AAAA, CAA and other types are written exactly as stored.
    out += r.Value;
  }
}

std::string formatValue(const DNSRecord& record) {
  std::string out;
  appendValue(out, record);
  return out;
}

std::string formatTXT(std::string_view text) {
  std::string out;
  appendTXT(out, text);
  return out;
}

std::string txtEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (needsEscape(c)) out += '\\';
    out += c;
  }
  return out;
}

std::string fqdn(std::string_view name) {
  std::string out;
  appendFqdn(out, name);
  return out;
}

std::string soaRname(std::string_view email) {
  std::string out;
  size_t at = email.find('@');
  if (at == std::string_view::npos) {
    out = email;
  } else {
    for (char c : email.substr(0, at)) {
      if (c == '.') out += '\\';
      out += c;
    }
    out += '.';
    out.append(email.substr(at + 1));
  }
  if (out.empty() || out.back() != '.') out += '.';
  return out;
}

}  // namespace quorvane::zones
