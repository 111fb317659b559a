#include "zones/trash_json.hpp"

#include <fmt/core.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace quorvane::zones {
namespace {

using boost::json::object;

Result<std::string> stringMember(const object& entry, std::string_view key) {
  const auto* member = entry.if_contains(key);
  if (member == nullptr || member->is_null()) return std::string();
  if (!member->is_string()) return fail(fmt::format("\"{}\" must be a string", key));
  return std::string(member->get_string());
}

Result<std::optional<int64_t>> integerMember(const object& entry, std::string_view key) {
  const auto* member = entry.if_contains(key);
  if (member == nullptr || member->is_null()) return std::optional<int64_t>();
  if (member->is_int64()) return member->get_int64();
  if (member->is_uint64() && member->get_uint64() <= uint64_t(INT64_MAX)) {
    return static_cast<int64_t>(member->get_uint64());
  }
  return fail(fmt::format("\"{}\" must be an integer", key));
}

Result<OptionalTime> timeMember(const object& entry, std::string_view key) {
  auto text = stringMember(entry, key);
  if (!text) return std::unexpected(text.error());
  if (text->empty()) return OptionalTime();
  auto parsed = parseRFC3339(*text);
  if (!parsed) return fail(fmt::format("\"{}\" is not an RFC 3339 time", key));
  return *parsed;
}

Result<DeletedRecord> decodeEntry(const boost::json::value& value) {
  if (value.is_null()) return DeletedRecord{};
  if (!value.is_object()) return fail("not a JSON object");
  const auto& o = value.get_object();
  DeletedRecord entry;
  // Each step fills one member or reports the first mismatch.
  for (auto [key, target] :
       {std::pair{"id", &entry.ID}, std::pair{"name", &entry.Name}, std::pair{"type", &entry.Type},
        std::pair{"value", &entry.Value}, std::pair{"deleted_by", &entry.DeletedBy}}) {
    auto text = stringMember(o, key);
    if (!text) return std::unexpected(text.error());
    *target = std::move(*text);
  }
  auto ttl = integerMember(o, "ttl");
  if (!ttl) return std::unexpected(ttl.error());
  entry.TTL = ttl->value_or(0);
  for (auto [key, target] : {std::pair{"priority", &entry.Priority},
                             std::pair{"weight", &entry.Weight}, std::pair{"port", &entry.Port}}) {
    auto number = integerMember(o, key);
    if (!number) return std::unexpected(number.error());
    *target = *number;
  }
  auto deletedAt = timeMember(o, "deleted_at");
  if (!deletedAt) return std::unexpected(deletedAt.error());
  entry.DeletedAt = *deletedAt;
  return entry;
}

}  // namespace

boost::json::value toJson(const DeletedRecord& entry) {
  object o;
  o["id"] = entry.ID;
  o["name"] = entry.Name;
  o["type"] = entry.Type;
  o["value"] = entry.Value;
  o["ttl"] = entry.TTL;
  if (entry.Priority) o["priority"] = *entry.Priority;
  if (entry.Weight) o["weight"] = *entry.Weight;
  if (entry.Port) o["port"] = *entry.Port;
  o["deleted_at"] = formatRFC3339(entry.DeletedAt);
  o["deleted_by"] = entry.DeletedBy;
  return o;
}

boost::json::value toJson(const DeletedRecords& entries) {
  boost::json::array list;
  for (const auto& entry : entries) list.push_back(toJson(entry));
  return list;
}

Result<DeletedRecords> deletedRecordsFromJson(const boost::json::value& value) {
  if (value.is_null()) return DeletedRecords{};
  if (!value.is_array()) return fail("not a JSON array");
  DeletedRecords entries;
  for (const auto& element : value.get_array()) {
    auto entry = decodeEntry(element);
    if (!entry) return failWrapped(fmt::format("entry {}", entries.size()), entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace quorvane::zones
