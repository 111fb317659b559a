/*
 * Looks a key up in an object and checks the member's kind before converting it; if_contains gives
 * null for an absent key, so both functions test the pointer first.
 */
#include "core/json_members.hpp"

namespace quorvane::json {

Result<std::string> textMember(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || value->is_null()) return std::string();
  if (!value->is_string()) return fail(std::string(key) + " is not a string");
  return std::string(value->get_string());
}

Result<std::optional<Timestamp>> timeMember(const boost::json::object& object,
                                            std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) return fail(std::string(key) + " is not a time text");
  auto parsed = parseRFC3339(value->get_string());
  if (!parsed) return fail(std::string(key) + " is not an RFC 3339 time");
  // *parsed is itself an optional: the zero time text counts as valid and comes back empty, like
  // an absent member.
  return *parsed;
}

}  // namespace quorvane::json
