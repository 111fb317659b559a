/*
 * Converts BindOptions to and from a JSON object with the same ten keys each way. Decoding fills a
 * zeroed BindOptions through the read overloads, one chosen by the type of each member, and each
 * returns its own Result. Only types are checked here, not whether a value suits BIND, and keys
 * not asked for are ignored.
 */
#include "bind/bind_options_json.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

namespace quorvane::bind {
namespace {

namespace js = boost::json;

// An empty vector gives [], not null, so a reader can rely on finding an array.
boost::json::array toArray(const std::vector<std::string>& list) {
  js::array out;
  for (const auto& entry : list) out.emplace_back(entry);
  return out;
}

// Gives, for example: json: member "forwarders" must be a list of strings.
Error wrongType(std::string_view key, std::string_view kind) {
  return Error{"json: member \"" + std::string(key) + "\" must be " + std::string(kind)};
}

// Each reader leaves the target alone when the member is absent or null.
Result<void> read(const js::object& o, std::string_view key, std::string& out) {
  const js::value* v = o.if_contains(key);
  // A null pointer means the key is absent; that and a JSON null both count as success and keep
  // the value out already had.
  if (!v || v->is_null()) return {};
  if (!v->is_string()) return std::unexpected(wrongType(key, "a string"));
  out = std::string(v->get_string());
  return {};
}

Result<void> read(const js::object& o, std::string_view key, bool& out) {
  const js::value* v = o.if_contains(key);
  if (!v || v->is_null()) return {};
  // No conversion is made: 0, 1 or "true" is refused.
  if (!v->is_bool()) return std::unexpected(wrongType(key, "true or false"));
  out = v->get_bool();
  return {};
}

Result<void> read(const js::object& o, std::string_view key, std::int64_t& out) {
  const js::value* v = o.if_contains(key);
  if (!v || v->is_null()) return {};
  // Boost.JSON stores an integer as int64 or uint64, so both kinds are tried. An unsigned value is
  // taken only up to INT64_MAX, which keeps the cast below from turning it negative. Numbers held
  // as double, such as 5.0, are refused.
  if (v->is_int64()) {
    out = v->get_int64();
  } else if (v->is_uint64() && v->get_uint64() <= INT64_MAX) {
    out = static_cast<std::int64_t>(v->get_uint64());
  } else {
    return std::unexpected(wrongType(key, "an integer"));
  }
  return {};
}

Result<void> read(const js::object& o, std::string_view key, std::vector<std::string>& out) {
  const js::value* v = o.if_contains(key);
  if (!v || v->is_null()) return {};
  if (!v->is_array()) return std::unexpected(wrongType(key, "a list of strings"));
  // The old entries go first, so the list is replaced and not extended. A wrong element further on
  // leaves out half filled, which is harmless in optionsFromJson because it then drops the whole
  // object.
  out.clear();
  for (const auto& element : v->get_array()) {
    if (!element.is_string()) return std::unexpected(wrongType(key, "a list of strings"));
    out.emplace_back(element.get_string());
  }
  return {};
}

}  // namespace

// A member added to BindOptions must be added both here and in optionsFromJson, under the same
// key, or it is lost on a round trip.
boost::json::value toJson(const BindOptions& o) {
  return js::object{
      {"check_names", o.check_names},
      {"hide_version", o.hide_version},
      {"forwarders", toArray(o.forwarders)},
      {"forward_mode", o.forward_mode},
      {"allow_transfer", toArray(o.allow_transfer)},
      {"notify_secondaries", o.notify_secondaries},
      {"rate_limit_rps", o.rate_limit_rps},
      {"recursion_enabled", o.recursion_enabled},
      {"allow_recursion", o.allow_recursion},
      {"minimal_responses", o.minimal_responses},
  };
}

Result<BindOptions> optionsFromJson(const boost::json::value& value) {
  if (!value.is_object()) return fail("json: the options must be one JSON object");
  const js::object& o = value.get_object();
  // The starting values matter: without "hide_version" the result is false, although a default
  // BindOptions has true.
  BindOptions out = zeroOptions();
  // Every reader runs before any result is looked at. The elements are evaluated in the order
  // written, so with several bad members the error returned is that of the first in this list.
  Result<void> steps[] = {
      read(o, "check_names", out.check_names),
      read(o, "hide_version", out.hide_version),
      read(o, "forwarders", out.forwarders),
      read(o, "forward_mode", out.forward_mode),
      read(o, "allow_transfer", out.allow_transfer),
      read(o, "notify_secondaries", out.notify_secondaries),
      read(o, "rate_limit_rps", out.rate_limit_rps),
      read(o, "recursion_enabled", out.recursion_enabled),
      read(o, "allow_recursion", out.allow_recursion),
      read(o, "minimal_responses", out.minimal_responses),
  };
  for (auto& step : steps)
    if (!step) return std::unexpected(step.error());
  return out;
}

}  // namespace quorvane::bind
