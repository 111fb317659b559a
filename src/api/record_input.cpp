#include "api/record_input.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/quote.hpp"
#include "zones/validation.hpp"

namespace quorvane::api {
namespace {

// The value check looks at the trimmed value, but the value is stored as
// sent: a line break at either end would still end the record line early.
Result<void> noLineBreaks(std::string_view value) {
  auto bad = std::find_if(value.begin(), value.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
  });
  if (bad == value.end()) return {};
  return fail(fmt::format("value contains control character {}",
                          quoteChar(static_cast<unsigned char>(*bad))));
}

}  // namespace

bool isRecordType(std::string_view type) {
  return std::find(kRecordTypes.begin(), kRecordTypes.end(), type) != kRecordTypes.end();
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

Result<std::string> validateRecordInput(std::string_view type, std::string_view name,
                                        std::string_view value, int64_t ttl) {
  std::string upper = upperAscii(type);
  if (!isRecordType(upper)) return fail(fmt::format("unsupported record type {}", quoteText(type)));
  auto normalized = validation::RecordName(name);
  if (!normalized) return std::unexpected(normalized.error());
  if (auto checked = validation::RecordValue(upper, value); !checked)
    return std::unexpected(checked.error());
  if (auto raw = noLineBreaks(value); !raw) return std::unexpected(raw.error());
  if (auto checked = validation::TTL(ttl); !checked) return std::unexpected(checked.error());
  return std::move(*normalized);
}

}  // namespace quorvane::api
