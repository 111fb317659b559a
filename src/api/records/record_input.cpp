/*
 * Checks and settles the record data a client sends before a handler stores it. settleRecordInput
 * is the entry point: it changes the input in place and stops at the first problem, using the type
 * list and the 16-bit check on the way.
 */
#include "api/records/record_input.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/quote.hpp"
#include "zones/validation.hpp"

namespace quorvane::api {
namespace {

constexpr int64_t kDefaultRecordTTL = 3600;

// MX and SRV numbers are 16-bit fields: BIND refuses the whole zone over
// one that does not fit.
Result<void> fitsSixteenBits(const RecordData& input) {
  // An absent number passes. The bounds are inclusive: 65535 is accepted, 65536 and -1 are
  // refused.
  auto check = [](std::string_view field, const std::optional<int64_t>& n) -> Result<void> {
    if (n && (*n < 0 || *n > 65535)) {
      return fail(fmt::format("{} must be from 0 to 65535, got {}", field, *n));
    }
    return {};
  };
  if (input.Type == "MX") return check("priority", input.Priority);
  // Numbers sent with other types are not checked.
  if (input.Type != "SRV") return {};
  if (auto ok = check("priority", input.Priority); !ok) return ok;
  if (auto ok = check("weight", input.Weight); !ok) return ok;
  return check("port", input.Port);
}

}  // namespace

// The comparison is exact, so "mx" is refused until upperAscii has made it "MX".
bool isRecordType(std::string_view type) {
  return std::find(kRecordTypes.begin(), kRecordTypes.end(), type) != kRecordTypes.end();
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Type and TTL are settled first because the checks below read them. After a failure they may
// already be changed, while the name is still as sent.
Result<void> settleRecordInput(RecordData& input) {
  input.Type = upperAscii(input.Type);
  if (input.TTL == 0) input.TTL = kDefaultRecordTTL;
  if (!isRecordType(input.Type))
    return fail(fmt::format("unsupported record type {}", quoteText(input.Type)));
  auto normalized = validation::RecordName(input.Name);
  if (!normalized) return std::unexpected(normalized.error());
  if (auto checked = validation::RecordValue(input.Type, input.Value); !checked)
    return std::unexpected(checked.error());
  if (auto checked = validation::TTL(input.TTL); !checked) return std::unexpected(checked.error());
  if (auto fits = fitsSixteenBits(input); !fits) return std::unexpected(fits.error());
  input.Name = std::move(*normalized);
  return {};
}

}  // namespace quorvane::api
