/*
 * Decides whether a value may be stored for its record type, and tells the written forms of an
 * address apart. RecordValue is the entry for a whole record: it refuses bytes that could break a
 * zone file line, trims its view of the value, folds the type to upper case and passes both to the
 * check for that type. Address text goes through inet_pton, so the platform's parser decides what
 * an address is. Nothing is shared between calls, and a refusal comes back as a message.
 */
#include <arpa/inet.h>
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "core/quote.hpp"
#include "zones/target_check.hpp"
#include "zones/validation.hpp"
#include "zones/validation_text.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::validation {
namespace {

bool isControl(char32_t c) {
  // Covers tab and line breaks, DEL, and U+0080 to U+009F. It works on code points, not bytes: the
  // letter U+00C5 is written C3 85, and its second byte must not count as a control.
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// The first control character of the text, decoded; a line break or the
// like in a value would end the record line in the zone file.
std::optional<char32_t> firstControl(std::string_view text) {
  while (!text.empty()) {
    auto decoded = decodeUtf8(text);
    // Bytes that do not decode are stepped over, not reported. The loop ends only because every
    // pass removes the decoded length, which must be at least 1.
    if (decoded.valid && isControl(decoded.value)) return decoded.value;
    text.remove_prefix(decoded.length);
  }
  return std::nullopt;
}

bool isHostType(std::string_view type) {
  return type == "CNAME" || type == "MX" || type == "NS" || type == "PTR" || type == "SRV";
}

std::optional<std::array<unsigned char, 16>> parseIPv6(std::string_view text) {
  std::array<unsigned char, 16> bytes{};
  // inet_pton wants a terminated string, hence the copy. It stops reading at an embedded NUL, so
  // callers refuse one first.
  if (inet_pton(AF_INET6, std::string(text).c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

bool isV4Mapped(const std::array<unsigned char, 16>& bytes) {
  static constexpr std::array<unsigned char, 12> kPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::equal(kPrefix.begin(), kPrefix.end(), bytes.begin());
}

bool isDottedQuad(std::string_view text) {
  unsigned char bytes[4];
  return inet_pton(AF_INET, std::string(text).c_str(), bytes) == 1;
}

bool isCAAWordCharacter(char c) {
  // Without the cast, a signed char from 0x80 up would be negative and fail the first test; as it
  // is, UTF-8 bytes pass.
  auto byte = static_cast<unsigned char>(c);
  // Blanks separate fields; quotes, parentheses, ";" and "\" are syntax in a
  // zone file.
  return byte > 0x20 && byte != 0x7F && c != '"' && c != '(' && c != ')' && c != ';' && c != '\\';
}

// A quoted string that ends exactly at the last character.
bool isQuotedString(std::string_view text) {
  if (text.size() < 2 || text.front() != '"') return false;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Skips the escaped character, so in "a\" the last quote is content and the string counts as
      // unclosed.
      ++i;
    } else if (text[i] == '"') {
      // The first unescaped quote decides: "a" "b" closes too early and fails.
      return i == text.size() - 1;
    }
  }
  return false;
}

// Cuts the text before the first blank off `rest` and drops the run of blanks after it. A leading
// blank gives an empty field, and without a blank the whole text is the field.
std::string_view nextField(std::string_view& rest) {
  auto end = rest.find(' ');
  auto field = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return field;
}

}  // namespace

bool hasIPv4Form(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  if (isDottedQuad(text)) return true;
  auto v6 = parseIPv6(text);
  return v6 && isV4Mapped(*v6);
}

std::optional<std::string> dottedFromMapped(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  auto v6 = parseIPv6(trimSpace(text));
  char dotted[INET_ADDRSTRLEN];
  if (!v6 || !isV4Mapped(*v6) ||
      inet_ntop(AF_INET, v6->data() + 12, dotted, sizeof dotted) == nullptr)
    return std::nullopt;
  return std::string(dotted);
}

bool isIPv6Only(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  auto v6 = parseIPv6(text);
  // A mapped address is refused here because hasIPv4Form accepts it, so no text suits both A and
  // AAAA.
  return v6 && !isV4Mapped(*v6);
}

Result<void> validateCAA(std::string_view value) {
  const auto shape = [] {
    return fail("CAA value must be: flags tag value (e.g. 0 issue \"ca.example.net\")");
  };
  std::string_view rest = value;
  auto flags = nextField(rest);
  auto tag = nextField(rest);
  if (flags.empty() || tag.empty() || rest.empty()) return shape();
  // Three digits at most keep std::stoi from overflowing; 256 passes this test and fails the range
  // test after it.
  bool numeric = flags.size() <= 3 && std::all_of(flags.begin(), flags.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; });
  if (!numeric || std::stoi(std::string(flags)) > 255) {
    return fail(fmt::format("CAA flags {} must be a number from 0 to 255", quoteText(flags)));
  }
  if (!std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      })) {
    return fail(fmt::format("CAA tag {} must consist of letters and digits", quoteText(tag)));
  }
  // `rest` is all that follows the tag, blanks included, so a quoted string may hold blanks while
  // a bare word may not.
  bool word = std::all_of(rest.begin(), rest.end(), isCAAWordCharacter);
  if (!word && !isQuotedString(rest)) {
    return fail(
        fmt::format("CAA value {} must be one quoted string or a single word", quoteText(rest)));
  }
  return {};
}

Result<void> RecordValue(std::string_view type, std::string_view value) {
  // Checked before trimming: the value is stored as sent, so a tab or line
  // break at either end would still reach the record line.
  if (value.find('\0') != std::string_view::npos) return fail("value contains a NUL byte");
  if (auto control = firstControl(value)) {
    return fail(fmt::format("value contains control character {}", quoteChar(*control)));
  }
  value = trimSpace(value);
  if (value.empty()) return fail("value is required");
  if (auto given = zones::checkNoTemplateValue(value); !given) return given;
  // The type is matched in any letter case, though the messages below quote it as it was sent.
  std::string upper(type);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  if (upper == "A") {
    if (!hasIPv4Form(value)) return fail("A record value must be a valid IPv4 address");
    return {};
  }
  if (upper == "AAAA") {
    if (!isIPv6Only(value)) return fail("AAAA record value must be a valid IPv6 address");
    return {};
  }
  if (isHostType(upper)) {
    if (auto host = zones::checkTargetIsHost(upper, value); !host) return host;
    if (auto host = validateHostname(value); !host) {
      return failWrapped(fmt::format("{} value", type), host.error());
    }
    return {};
  }
  // Measured as written, since quotes, escapes and piece breaks add bytes: 300 plain characters
  // become pieces of 255 and 45, which with four quotes and a blank make 305 bytes.
  if (upper == "TXT") {
    // A record line longer than the parser reads would lock the whole zone.
    if (zones::formatTXT(value).size() > kMaxTXTWritten) {
      return fail(fmt::format("TXT value too long: at most {} bytes once quoted for the zone file",
                              kMaxTXTWritten));
    }
    return {};
  }
  if (upper == "CAA") {
    if (value.size() > kMaxCAALength) return fail("CAA value too long");
    return validateCAA(value);
  }
  return fail(fmt::format("unsupported record type {}", quoteText(type)));
}

}  // namespace quorvane::validation
