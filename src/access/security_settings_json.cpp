/*
 * Converts Settings to a JSON object and back. decodeSettings parses the text and hands each known
 * key to readBool, readInt or readList, which write into its own copy of base; a missing key
 * leaves that member alone. The first failed read in key order becomes the error, and the copy is
 * dropped. The key names stand once in toJson and once in decodeSettings and have to agree for a
 * written file to load back.
 */
#include "access/security_settings_json.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <limits>

#include "core/json.hpp"

namespace quorvane::security {
namespace {

// null keeps an absent list apart from an empty one: readList turns null back into absent and []
// into an empty list.
boost::json::value listJson(const AddressList& list) {
  if (!list) return nullptr;
  boost::json::array array;
  for (const auto& entry : *list) array.emplace_back(entry);
  return array;
}

std::string wrongType(std::string_view key, std::string_view expected) {
  return "json: " + std::string(key) + " must be " + std::string(expected);
}

// null leaves a scalar as it was.
Result<void> readBool(const boost::json::object& object, std::string_view key, bool& out) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_bool()) return fail(wrongType(key, "a boolean"));
  out = value->get_bool();
  return {};
}

Result<void> readInt(const boost::json::object& object, std::string_view key, std::int64_t& out) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || value->is_null()) return {};
  // Signed and unsigned numbers are separate kinds in Boost.JSON. 5 is taken as either,
  // 9223372036854775808 is one above the largest int64 and is refused, and so is a value held as a
  // double.
  if (value->is_int64()) {
    out = value->get_int64();
  } else if (value->is_uint64() &&
             value->get_uint64() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
    out = static_cast<std::int64_t>(value->get_uint64());
  } else {
    return fail(wrongType(key, "an integer"));
  }
  return {};
}

Result<void> readList(const boost::json::object& object, std::string_view key, AddressList& out) {
  const auto* value = object.if_contains(key);
  if (value == nullptr) return {};
  if (value->is_null()) {
    // Unlike for the scalars, null overwrites here: a list given by base becomes absent.
    out.reset();
    return {};
  }
  if (!value->is_array()) return fail(wrongType(key, "a list of texts"));
  std::vector<std::string> list;
  for (const auto& element : value->get_array()) {
    if (element.is_null()) {
      list.emplace_back();
    } else if (element.is_string()) {
      list.emplace_back(element.get_string());
    } else {
      return fail(wrongType(key, "a list of texts"));
    }
  }
  // Assigned only once every element has passed, so a bad element leaves out unchanged.
  out = std::move(list);
  return {};
}

}  // namespace

boost::json::value toJson(const Settings& s) {
  boost::json::object object;
  object["rate_limit_enabled"] = s.rateLimitEnabled;
  object["rate_limit_login"] = s.rateLimitLogin;
  object["rate_limit_api"] = s.rateLimitAPI;
  object["admin_login_whitelist"] = listJson(s.adminLoginWhitelist);
  object["api_key_whitelist"] = listJson(s.apiKeyWhitelist);
  object["firewall_enabled"] = s.firewallEnabled;
  object["firewall_allowed_ips"] = listJson(s.firewallAllowedIPs);
  object["trusted_proxies"] = listJson(s.trustedProxies);
  object["metrics_allowed_ips"] = listJson(s.metricsAllowedIPs);
  return object;
}

Result<Settings> decodeSettings(std::string_view text, Settings base) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return fail("json: the settings must be a JSON object");
  const auto& object = value->get_object();
  // The braces run all nine reads, left to right, before the loop looks at a result. With both
  // rate_limit_login and trusted_proxies of the wrong type, the error names rate_limit_login.
  for (auto result : {readBool(object, "rate_limit_enabled", base.rateLimitEnabled),
                      readInt(object, "rate_limit_login", base.rateLimitLogin),
                      readInt(object, "rate_limit_api", base.rateLimitAPI),
                      readList(object, "admin_login_whitelist", base.adminLoginWhitelist),
                      readList(object, "api_key_whitelist", base.apiKeyWhitelist),
                      readBool(object, "firewall_enabled", base.firewallEnabled),
                      readList(object, "firewall_allowed_ips", base.firewallAllowedIPs),
                      readList(object, "trusted_proxies", base.trustedProxies),
                      readList(object, "metrics_allowed_ips", base.metricsAllowedIPs)}) {
    if (!result) return std::unexpected(result.error());
  }
  return base;
}

}  // namespace quorvane::security
