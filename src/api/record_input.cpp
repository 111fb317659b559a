/*
 * Checks one record's input in a fixed order: type, name, value, TTL, then the MX and SRV numbers.
 * The first failure is returned, so a client learns one reason at a time. Success hands back only
 * the normalized name.
 */
#include "api/record_input.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/quote.hpp"
#include "zones/validation.hpp"

namespace quorvane::api {
namespace {

// MX and SRV numbers are 16-bit fields: BIND refuses the whole zone over
// one that does not fit.
Result<void> fitsSixteenBits(std::string_view type, const RecordNumbers& numbers) {
  // An absent number passes; of those sent, 0 and 65535 pass, while -1 and 65536 are refused.
  auto check = [](std::string_view field, const std::optional<int64_t>& n) -> Result<void> {
    if (n && (*n < 0 || *n > 65535)) {
      return fail(fmt::format("{} must be from 0 to 65535, got {}", field, *n));
    }
    return {};
  };
  // Compares upper-case names, so the caller must convert first. Numbers sent with types other
  // than MX and SRV are ignored.
  if (type == "MX") return check("priority", numbers.priority);
  if (type != "SRV") return {};
  if (auto ok = check("priority", numbers.priority); !ok) return ok;
  if (auto ok = check("weight", numbers.weight); !ok) return ok;
  return check("port", numbers.port);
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
                                        std::string_view value, int64_t ttl,
                                        const RecordNumbers& numbers) {
  // The checks use this copy, so "mx" is handled as "MX", while the refusal quotes the type as it
  // was sent.
  std::string upper = upperAscii(type);
  if (!isRecordType(upper)) return fail(fmt::format("unsupported record type {}", quoteText(type)));
  auto normalized = validation::RecordName(name);
  if (!normalized) return std::unexpected(normalized.error());
  if (auto checked = validation::RecordValue(upper, value); !checked)
    return std::unexpected(checked.error());
  if (auto checked = validation::TTL(ttl); !checked) return std::unexpected(checked.error());
  if (auto fits = fitsSixteenBits(upper, numbers); !fits) return std::unexpected(fits.error());
  return std::move(*normalized);
}

}  // namespace quorvane::api
