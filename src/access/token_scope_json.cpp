/*
 * Reads a token scope from JSON and writes it back. scopeFromJson refuses unknown members, fills
 * the three lists through textList, resolves the access name and hands the result to
 * normalizedScope, so what it returns is ready for matching. scopeToJson writes the fields as they
 * stand.
 */
#include "access/token_scope_json.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "access/token_scope.hpp"

namespace quorvane::access {
namespace {

Result<std::vector<std::string>> textList(const boost::json::object& object, std::string_view key) {
  std::vector<std::string> out;
  const auto* member = object.if_contains(key);
  // Missing and null both mean an empty list: for types and names that is no restriction, while
  // for zones normalizedScope refuses it.
  if (member == nullptr || member->is_null()) return out;
  std::string where = "scope." + std::string(key);
  if (!member->is_array()) return fail(ErrorKind::Invalid, where + " must be an array of strings");
  for (const auto& item : member->as_array()) {
    if (!item.is_string()) return fail(ErrorKind::Invalid, where + " must be an array of strings");
    out.emplace_back(item.as_string());
  }
  return out;
}

boost::json::array jsonArray(const std::vector<std::string>& items) {
  return boost::json::array(items.begin(), items.end());
}

}  // namespace

Result<TokenScope> scopeFromJson(const boost::json::value& value) {
  if (!value.is_object()) return fail(ErrorKind::Invalid, "scope must be an object");
  const auto& object = value.as_object();
  for (const auto& member : object) {
    std::string_view key = member.key();
    // Ignoring a misspelt "record_type" would leave the type list empty and so widen the scope to
    // every type.
    if (key != "zones" && key != "record_types" && key != "record_names" && key != "access")
      return fail(ErrorKind::Invalid, "scope: unknown member \"" + std::string(key) + "\"");
  }
  TokenScope scope;
  for (auto [key, list] :
       {std::pair{"zones", &scope.zones}, std::pair{"record_types", &scope.recordTypes},
        std::pair{"record_names", &scope.recordNames}}) {
    auto items = textList(object, key);
    if (!items) return std::unexpected(items.error());
    *list = std::move(*items);
  }
  const auto* access = object.if_contains("access");
  // Access has no default; a missing, null or non-text value is refused.
  if (access == nullptr || !access->is_string())
    return fail(ErrorKind::Invalid, "scope.access is required: read, records, zones or admin");
  auto level = accessNamed(access->as_string());
  if (!level)
    return fail(ErrorKind::Invalid, "scope.access: unknown access \"" +
                                        std::string(access->as_string()) +
                                        "\" (read, records, zones or admin)");
  scope.access = *level;
  return normalizedScope(std::move(scope));
}

boost::json::object scopeToJson(const TokenScope& scope) {
  boost::json::object object;
  object["zones"] = jsonArray(scope.zones);
  // An empty list means no restriction, and textList reads a missing member back as the same empty
  // list.
  if (!scope.recordTypes.empty()) object["record_types"] = jsonArray(scope.recordTypes);
  if (!scope.recordNames.empty()) object["record_names"] = jsonArray(scope.recordNames);
  object["access"] = accessName(scope.access);
  return object;
}

}  // namespace quorvane::access
