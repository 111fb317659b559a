/*
 * Turns zone templates into JSON and back with Boost.JSON. Encoding goes from the list to a
 * template to its records, each level building its own array or object. Decoding takes the same
 * path down and stops at the first fault, handing the error up through Result, so a caller gets a
 * whole template or none. decodeRecords also serves alone, for a bare record list. The limits of
 * checkTemplate are not applied here, only the shape and types of the JSON.
 */
#include "zones/templates_json.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "core/json_members.hpp"

namespace quorvane::templates {
namespace {

// Null and absent both give an empty optional; a present value has to be a whole number. A double
// passes when it survives the round trip through int64: 300.0 gives 300, while 300.5 becomes 300,
// compares unequal and ends in the error. An unsigned value above INT64_MAX ends there too.
Result<std::optional<std::int64_t>> integerMember(const boost::json::object& object,
                                                  std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_int64()) return value->get_int64();
  if (value->is_uint64() && value->get_uint64() <= INT64_MAX)
    return static_cast<std::int64_t>(value->get_uint64());
  if (value->is_double() &&
      value->get_double() == static_cast<double>(static_cast<std::int64_t>(value->get_double())))
    return static_cast<std::int64_t>(value->get_double());
  return fail(std::string(key) + " is not an integer");
}

Result<TemplateRecord> decodeRecord(const boost::json::value& value) {
  if (!value.is_object()) return fail("template record is not an object");
  const auto& object = value.get_object();
  TemplateRecord record;
  for (auto [key, field] : {std::pair{"name", &record.name}, std::pair{"type", &record.type},
                            std::pair{"value", &record.value}}) {
    auto text = json::textMember(object, key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  auto ttl = integerMember(object, "ttl");
  if (!ttl) return std::unexpected(ttl.error());
  // Without a ttl, or with null, the record gets 0. Priority below stays an empty optional
  // instead, so that toJson leaves it out again and 0 remains a real priority.
  record.ttl = ttl->value_or(0);
  auto priority = integerMember(object, "priority");
  if (!priority) return std::unexpected(priority.error());
  record.priority = *priority;
  return record;
}

boost::json::object toJson(const TemplateRecord& record) {
  boost::json::object object;
  object["name"] = record.name;
  object["type"] = record.type;
  object["value"] = record.value;
  object["ttl"] = record.ttl;
  if (record.priority) object["priority"] = *record.priority;
  return object;
}

}  // namespace

boost::json::value toJson(const Template& item) {
  boost::json::object object;
  object["id"] = item.id;
  object["name"] = item.name;
  object["description"] = item.description;
  object["builtin"] = item.builtin;
  boost::json::array records;
  for (const auto& record : item.records) records.emplace_back(toJson(record));
  object["records"] = std::move(records);
  return object;
}

boost::json::value toJson(const std::vector<Template>& list) {
  boost::json::array array;
  for (const auto& item : list) array.emplace_back(toJson(item));
  return array;
}

Result<std::vector<TemplateRecord>> decodeRecords(const boost::json::value* value) {
  std::vector<TemplateRecord> records;
  if (value == nullptr || value->is_null()) return records;
  if (!value->is_array()) return fail("records is not an array");
  for (const auto& element : value->get_array()) {
    auto record = decodeRecord(element);
    if (!record) return std::unexpected(record.error());
    records.push_back(std::move(*record));
  }
  return records;
}

Result<Template> decodeTemplate(const boost::json::value& value) {
  if (!value.is_object()) return fail("template entry is not an object");
  const auto& object = value.get_object();
  Template item;
  for (auto [key, field] : {std::pair{"id", &item.id}, std::pair{"name", &item.name},
                            std::pair{"description", &item.description}}) {
    auto text = json::textMember(object, key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  // A missing or non-boolean flag leaves item.builtin false and is no error.
  if (const auto* builtin = object.if_contains("builtin"); builtin && builtin->is_bool())
    item.builtin = builtin->get_bool();
  auto records = decodeRecords(object.if_contains("records"));
  if (!records) return std::unexpected(records.error());
  item.records = std::move(*records);
  return item;
}

}  // namespace quorvane::templates
