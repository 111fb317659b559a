/*
 * Converts audit entries to JSON and back through one table of member pointers, so both directions
 * share the same keys and order. The timestamp is handled apart from the table because it is not
 * plain text. Texts that toJson leaves out come back empty from entryFromJson, so omitting them
 * loses nothing.
 */
#include "observe/audit_json.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace quorvane::audit {
namespace {

using TextMember = std::pair<std::string_view, std::string Entry::*>;

// Every text member after "timestamp", in file order.
constexpr std::array<TextMember, 7> kTextMembers{{
    {"user", &Entry::user},
    {"ip", &Entry::ip},
    {"action", &Entry::action},
    {"zone", &Entry::zone},
    {"record_name", &Entry::recordName},
    {"record_type", &Entry::recordType},
    {"detail", &Entry::detail},
}};

// "user" and "action" are always written; the rest only when set.
bool alwaysWritten(std::string_view key) {
  return key == "user" || key == "action";
}

// True means the entry can be used: null leaves the timestamp empty and is accepted. False makes
// entryFromJson reject the whole entry.
bool readTimestamp(const boost::json::value& value, Entry& entry) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  auto parsed = parseRFC3339(std::string_view(value.get_string()));
  if (!parsed) return false;
  entry.timestamp = *parsed;
  return true;
}

}  // namespace

boost::json::object toJson(const Entry& entry) {
  boost::json::object out;
  out["timestamp"] = formatRFC3339(entry.timestamp);
  for (const auto& [key, member] : kTextMembers) {
    const std::string& text = entry.*member;
    // Keys are added in table order, which Boost.JSON keeps when serializing.
    if (alwaysWritten(key) || !text.empty()) out[key] = text;
  }
  return out;
}

std::optional<Entry> entryFromJson(const boost::json::value& value) {
  Entry entry;
  // A literal null decodes to the empty entry, as any lenient reader would.
  if (value.is_null()) return entry;
  if (!value.is_object()) return std::nullopt;
  const auto& object = value.get_object();
  if (const auto* stamp = object.if_contains("timestamp"); stamp && !readTimestamp(*stamp, entry)) {
    return std::nullopt;
  }
  for (const auto& [key, member] : kTextMembers) {
    const auto* field = object.if_contains(key);
    if (field == nullptr || field->is_null()) continue;
    // One member of the wrong type discards the entry, where an absent or null one only leaves its
    // text empty.
    if (!field->is_string()) return std::nullopt;
    entry.*member = std::string(field->get_string());
  }
  return entry;
}

}  // namespace quorvane::audit
