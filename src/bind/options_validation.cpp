/*
 * Checks the text fields of BindOptions against the small grammar each accepts and reports the
 * first one that fails. ValidateOptions compares the fixed-choice settings itself and passes the
 * lists to checkList, which applies isForwarder or isMatchElement to each entry. Those split the
 * entry with words and test the pieces. The options are only read, so accepted values keep their
 * original spacing.
 */
#include <arpa/inet.h>

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "bind/bind_options.hpp"
#include "sys/text.hpp"

namespace quorvane::bind {
namespace {

// The views point into the caller's text, which must outlive the result.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  while (true) {
    text = sys::trimSpace(text);
    if (text.empty()) return out;
    size_t end = 0;
    while (end < text.size() && !sys::isSpace(text[end])) ++end;
    out.push_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

bool hasControl(std::string_view text) {
  // As a signed char, a byte of 0x80 or above would be negative and count as a control character.
  // Tab and newline are refused.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

bool isNumberIn(std::string_view text, long min, long max) {
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "24x" fails, as do empty text and numbers that overflow
  // long.
  return ec == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

// 4 or 6 for an IPv4 or IPv6 address, 0 otherwise.
int addressFamily(std::string_view text) {
  std::string copy(text);
  unsigned char buffer[16];
  if (::inet_pton(AF_INET, copy.c_str(), buffer) == 1) return 4;
  if (::inet_pton(AF_INET6, copy.c_str(), buffer) == 1) return 6;
  return 0;
}

bool isNetwork(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return addressFamily(text) != 0;
  int family = addressFamily(text.substr(0, slash));
  return family != 0 && isNumberIn(text.substr(slash + 1), 0, family == 4 ? 32 : 128);
}

bool isKeyName(std::string_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool isMatchElement(std::string_view element) {
  auto parts = words(element);
  if (parts.empty()) return false;
  std::string_view first = parts[0];
  // One negation is removed, attached or apart: "!key k1" becomes "key" and "k1", while "!!any"
  // leaves "!any" and is refused.
  if (first.starts_with('!')) {
    first.remove_prefix(1);
    if (first.empty()) {  // "! any": the negation may stand apart
      parts.erase(parts.begin());
      if (parts.empty()) return false;
      first = parts[0];
    }
  }
  if (parts.size() == 2) return first == "key" && isKeyName(parts[1]);
  if (parts.size() != 1) return false;
  return first == "any" || first == "none" || first == "localhost" || first == "localnets" ||
         isNetwork(first);
}

bool isForwarder(std::string_view entry) {
  auto parts = words(entry);
  if (parts.size() == 1) return addressFamily(parts[0]) != 0;
  return parts.size() == 3 && addressFamily(parts[0]) != 0 && parts[1] == "port" &&
         isNumberIn(parts[2], 1, 65535);
}

Result<void> checkList(const std::vector<std::string>& entries, std::string_view field,
                       bool (*valid)(std::string_view), std::string_view expected) {
  for (const auto& entry : entries) {
    if (sys::trimSpace(entry).empty()) continue;  // blank lines are skipped when written
    if (hasControl(entry) || !valid(entry))
      return fail(std::string(field) + ": \"" + std::string(sys::trimSpace(entry)) + "\" is not " +
                  std::string(expected));
  }
  return {};
}

}  // namespace

Result<void> ValidateOptions(const BindOptions& o) {
  const auto& names = o.check_names;
  if (!names.empty() && names != "warn" && names != "fail" && names != "ignore")
    return fail("check_names must be warn, fail, ignore or empty");
  if (!o.forward_mode.empty() && o.forward_mode != "first" && o.forward_mode != "only")
    return fail("forward_mode must be first, only or empty");
  if (auto ok = checkList(o.forwarders, "forwarders", isForwarder,
                          "an IP address (optionally followed by port N)");
      !ok)
    return ok;
  constexpr std::string_view kMatch =
      "an address match element (address, network, any, none, localhost, localnets or key "
      "NAME, optionally negated with !)";
  if (auto ok = checkList(o.allow_transfer, "allow_transfer", isMatchElement, kMatch); !ok)
    return ok;
  const auto& recursion = o.allow_recursion;
  // This is one element, not a list: "any; none" splits into "any;" and "none" and is refused.
  // Only an empty string skips the check.
  if (!recursion.empty() && (hasControl(recursion) || !isMatchElement(recursion)))
    return fail("allow_recursion: \"" + recursion + "\" is not " + std::string(kMatch));
  return {};
}

}  // namespace quorvane::bind
