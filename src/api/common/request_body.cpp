/*
 * Turns a request body into typed members. parse first counts elements on the raw text, then
 * decodes it and accepts only an object. The typed readers go through raw, which treats null like
 * an absent member. Each returns its value or an error naming the member, and a required member
 * fails when it is missing, empty, zero or false.
 */
#include "api/common/request_body.hpp"

#include <boost/json/parse.hpp>
#include <cmath>

namespace quorvane::api {
namespace {

std::string quoted(std::string_view key) {
  return "\"" + std::string(key) + "\"";
}

Error wrongType(std::string_view key, std::string_view wanted) {
  return Error{"member " + quoted(key) + " must be " + std::string(wanted)};
}

Error missing(std::string_view key) {
  return Error{"member " + quoted(key) + " is required"};
}

}  // namespace

// Counts commas and opening brackets outside strings, without checking that the text is JSON. With
// a limit of 3, [1,2] counts 2 and passes, while [1,2,3,4] counts 4 and is refused at its last
// comma. Exactly the limit still passes.
bool exceedsBodyValues(std::string_view body, std::size_t limit) {
  std::size_t values = 0;
  bool inString = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (inString) {
      // Skips the escaped character, so an escaped quote does not end the string and commas after
      // it stay uncounted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if ((c == ',' || c == '[' || c == '{') && ++values > limit) {
      return true;
    }
  }
  return false;
}

Result<RequestBody> RequestBody::parse(std::string_view body) {
  if (exceedsBodyValues(body))
    return fail("request body holds more than " + std::to_string(kMaxBodyValues) +
                " JSON elements");
  boost::system::error_code ec;
  auto value = boost::json::parse(body, ec);
  if (ec) return fail("invalid JSON: " + ec.message());
  if (!value.is_object()) return fail("request body must be a JSON object");
  return RequestBody(std::move(value.as_object()));
}

bool RequestBody::has(std::string_view key) const {
  auto* value = object_.if_contains(key);
  return value && !value->is_null();
}

const boost::json::value* RequestBody::raw(std::string_view key) const {
  auto* value = object_.if_contains(key);
  return value && !value->is_null() ? value : nullptr;
}

Result<std::string> RequestBody::text(std::string_view key, Need need) const {
  auto* value = raw(key);
  if (!value) {
    if (need == Need::Required) return std::unexpected(missing(key));
    return std::string();
  }
  if (!value->is_string()) return std::unexpected(wrongType(key, "a string"));
  std::string text(value->get_string());
  if (text.empty() && need == Need::Required) return std::unexpected(missing(key));
  return text;
}

Result<std::optional<std::int64_t>> RequestBody::integer(std::string_view key, Need need) const {
  auto* value = raw(key);
  std::optional<std::int64_t> number;
  if (value) {
    if (value->is_int64()) {
      number = value->get_int64();
    } else if (value->is_uint64() && value->get_uint64() <= INT64_MAX) {
      // Values above INT64_MAX fall through to the error, since the cast would change them.
      number = static_cast<std::int64_t>(value->get_uint64());
    } else if (value->is_double() && std::trunc(value->get_double()) == value->get_double() &&
               std::abs(value->get_double()) < 9.0e18) {
      // A whole number written as 5.0 or 1e3 is accepted; the 9.0e18 bound keeps the cast inside
      // the int64 range, where it is defined.
      number = static_cast<std::int64_t>(value->get_double());
    } else {
      return std::unexpected(wrongType(key, "an integer"));
    }
  }
  // Zero counts as missing only when the member is required; an optional 0 comes back as 0,
  // distinct from absent.
  if (need == Need::Required && (!number || *number == 0)) return std::unexpected(missing(key));
  return number;
}

Result<std::optional<bool>> RequestBody::boolean(std::string_view key, Need need) const {
  auto* value = raw(key);
  if (!value) {
    if (need == Need::Required) return std::unexpected(missing(key));
    return std::optional<bool>();
  }
  if (!value->is_bool()) return std::unexpected(wrongType(key, "true or false"));
  // A required flag must be true: false gets the same error as an absent one.
  if (need == Need::Required && !value->get_bool()) return std::unexpected(missing(key));
  return std::optional<bool>(value->get_bool());
}

Result<std::vector<std::string>> RequestBody::textList(std::string_view key, Need need) const {
  auto* value = raw(key);
  std::vector<std::string> list;
  if (value) {
    if (!value->is_array()) return std::unexpected(wrongType(key, "a list of strings"));
    for (const auto& element : value->get_array()) {
      if (!element.is_string()) return std::unexpected(wrongType(key, "a list of strings"));
      list.emplace_back(element.get_string());
    }
  }
  if (need == Need::Required && list.empty()) return std::unexpected(missing(key));
  return list;
}

}  // namespace quorvane::api
