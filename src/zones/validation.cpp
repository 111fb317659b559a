/*
 * Checks zone names, record names, hostnames and TTLs, and gives the reason for a refusal as text.
 * The name checks first deal with blanks, a final dot or a leading wildcard as each allows, then
 * test the total length and pass the rest to validateLabels, which hands each label to
 * validateLabel. ZoneName and RecordName return the name to use from then on.
 */
#include "zones/validation.hpp"

#include <fmt/core.h>

#include "core/quote.hpp"
#include "zones/validation_text.hpp"

namespace quorvane::validation {
namespace {

// Upper case is not accepted. ZoneName lowers its input first; RecordName and validateHostname do
// not, so "WWW" is refused there.
bool isLabelCharacter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-' || c == U'_';
}

// Checks every dot-separated label; the first failure is returned unchanged.
Result<void> validateLabels(std::string_view name) {
  while (true) {
    auto dot = name.find('.');
    if (auto checked = validateLabel(name.substr(0, dot)); !checked) return checked;
    if (dot == std::string_view::npos) return {};
    name.remove_prefix(dot + 1);
  }
}

}  // namespace

Result<void> validateLabel(std::string_view label) {
  if (label.empty()) return fail("empty label (consecutive dots)");
  if (label.size() > kMaxLabelLength) {
    return fail(fmt::format("label {} exceeds {} characters", quoteText(label), kMaxLabelLength));
  }
  // The empty check above has to come first, since front() and back() are undefined on an empty
  // view.
  if (label.front() == '-' || label.back() == '-') {
    return fail(fmt::format("label {} cannot start or end with a hyphen", quoteText(label)));
  }
  // Decodes whole characters, so that the error can quote the offending one and not a single byte
  // of it. The length limit above counts bytes.
  for (auto rest = label; !rest.empty();) {
    auto decoded = decodeUtf8(rest);
    if (!isLabelCharacter(decoded.value)) {
      return fail(fmt::format("label {} contains invalid character {}", quoteText(label),
                              quoteChar(decoded.value)));
    }
    rest.remove_prefix(decoded.length);
  }
  return {};
}

Result<void> validateHostname(std::string_view hostname) {
  if (hostname == "@") return {};
  hostname = dropTrailingDot(hostname);
  if (hostname.empty()) return fail("hostname is empty");
  if (hostname.size() > kMaxNameLength) {
    return fail(fmt::format("hostname exceeds {} characters", kMaxNameLength));
  }
  return validateLabels(hostname);
}

Result<std::string> ZoneName(std::string_view name) {
  std::string lowered = toLowerAscii(name);
  // Blanks go before the dot, or a dot followed by a blank would stay: " Example.COM. " becomes
  // "example.com".
  std::string canonical(dropTrailingDot(trimSpace(lowered)));
  if (canonical.empty()) return fail("zone name is required");
  if (canonical.size() > kMaxNameLength) {
    return fail(fmt::format("zone name exceeds {} characters", kMaxNameLength));
  }
  if (canonical.find('.') == std::string::npos) {
    return fail("zone name must contain at least one dot (e.g. example.com)");
  }
  if (auto checked = validateLabels(canonical); !checked) return std::unexpected(checked.error());
  return canonical;
}

Result<std::string> RecordName(std::string_view name) {
  name = trimSpace(name);
  if (name.empty()) return fail("record name is required (use @ for apex)");
  if (name == "@" || name == "*") return std::string(name);
  // Only a leading "*." is set aside; in "a.*.b" the star reaches validateLabel and is refused.
  // The checks run on this shortened view, but the trimmed name is returned: "*.dev." is checked
  // as "dev" and comes back as "*.dev.".
  std::string_view checked = name.starts_with("*.") ? name.substr(2) : name;
  checked = dropTrailingDot(checked);
  if (checked.empty()) return fail("record name is empty");
  if (checked.size() > kMaxNameLength) {
    return fail(fmt::format("record name exceeds {} characters", kMaxNameLength));
  }
  if (auto labels = validateLabels(checked); !labels) return std::unexpected(labels.error());
  return std::string(name);
}

Result<void> TTL(int64_t seconds) {
  if (seconds < 0) return fail("ttl cannot be negative");
  // 2147483647 passes and 2147483648 is refused. The shift is done in 64 bits because a 32-bit int
  // cannot hold 2^31.
  if (seconds >= (int64_t{1} << 31)) return fail("ttl exceeds maximum (2^31 - 1)");
  return {};
}

}  // namespace quorvane::validation
