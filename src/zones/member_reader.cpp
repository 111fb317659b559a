/*
 * Copies typed members of a JSON object into caller-owned variables and holds on to the first
 * error. Every read passes through present(), which answers nullptr once an error is held, so
 * later targets stay untouched. Callers put defaults in the targets beforehand and collect the
 * error at the end with outcome() or finish().
 */
#include "zones/member_reader.hpp"

#include <fmt/format.h>

namespace quorvane::zones {
namespace json = boost::json;
namespace {

std::optional<int64_t> toInteger(const json::value& v) {
  if (v.is_int64()) return v.get_int64();
  // Boost.JSON parses integers too large for int64 as uint64. The bound refuses
  // 9223372036854775808 instead of letting it wrap to a negative number; a double such as 3600.0
  // is refused as well.
  if (v.is_uint64() && v.get_uint64() <= uint64_t(INT64_MAX)) return int64_t(v.get_uint64());
  return std::nullopt;
}

}  // namespace

void MemberReader::text(std::string_view key, std::string& out, Required required) {
  const json::value* v = present(key);
  if (v) {
    if (!v->is_string()) return wrongKind(wording_.notText, key);
    out = std::string(v->get_string());
  }
  // Tests the target, not the member, so missing, null and "" fail alike, but a non-empty default
  // already in out satisfies the requirement when the member is absent.
  if (required == Required::Yes && out.empty()) mistake(fmt::format("{} is required", key));
}

void MemberReader::integer(std::string_view key, int64_t& out) {
  std::optional<int64_t> read;
  optionalInteger(key, read);
  // read stays empty for a missing, null or wrong member, and out then keeps its default.
  if (read) out = *read;
}

void MemberReader::optionalInteger(std::string_view key, std::optional<int64_t>& out) {
  if (const json::value* v = present(key)) {
    if (auto n = toInteger(*v))
      out = *n;
    else
      wrongKind(wording_.notInteger, key);
  }
}

void MemberReader::boolean(std::string_view key, bool& out) {
  if (const json::value* v = present(key)) {
    if (v->is_bool())
      out = v->get_bool();
    else
      mistake(fmt::format("{}: expected a boolean", key));
  }
}

void MemberReader::time(std::string_view key, std::optional<Timestamp>& out) {
  const json::value* v = present(key);
  if (!v) return;
  auto parsed = v->is_string() ? parseRFC3339(v->get_string()) : std::nullopt;
  if (parsed)
    out = *parsed;
  else
    mistake(fmt::format("{}: expected an RFC 3339 time", key));
}

Result<void> MemberReader::outcome() const {
  if (error_) return std::unexpected(*error_);
  return {};
}

const json::value* MemberReader::present(std::string_view key) const {
  if (error_) return nullptr;
  const json::value* v = object_.if_contains(key);
  return (v && !v->is_null()) ? v : nullptr;
}

void MemberReader::mistake(std::string text) {
  if (!error_) error_ = Error{std::move(text)};
}

void MemberReader::wrongKind(std::string_view pattern, std::string_view key) {
  // fmt::runtime is needed because the pattern is not a compile-time constant; a malformed one
  // throws here instead of failing the build.
  mistake(fmt::format(fmt::runtime(pattern), key));
}

}  // namespace quorvane::zones
