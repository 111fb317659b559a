/*
 * Builds the answers and checks that zone handlers share. The checks return a Result<void>
 * carrying the error, while zoneNotFound and invalidRequest go on to a finished http::Response by
 * passing a refusal through refusalAnswer.
 */
#include "api/zones/zone_steps.hpp"

#include <fmt/format.h>

#include <boost/json/array.hpp>

#include "api/common/json_response.hpp"
#include "api/zones/zone_answers.hpp"
#include "zones/validation.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {

http::Response zoneNotFound(std::string_view id) {
  return refusalAnswer(zoneMissing(id));
}

http::Response invalidRequest(const Error& why) {
  return refusalAnswer(invalidInput(why));
}

Result<void> checkSOAFields(std::string_view nameserver, std::string_view mailbox) {
  // The name server is checked first, so when both fields are wrong its error is the one returned.
  if (auto ok = validation::Nameserver(nameserver); !ok) return ok;
  return validation::AdminMailbox(mailbox);
}

Result<void> checkDefaultTTL(int64_t ttl) {
  // Wrapping the error with "Default TTL" tells the caller which value was refused.
  if (auto ok = validation::TTL(ttl); !ok) return failWrapped("Default TTL", ok.error());
  return {};
}

void addWarnings(boost::json::object& body, const std::vector<std::string>& warnings) {
  // Writes at most one of the two keys, so a reader of the answer has to look for both.
  if (warnings.size() == 1) {
    body["warning"] = warnings.front();
  } else if (warnings.size() > 1) {
    boost::json::array list;
    for (const auto& warning : warnings) list.emplace_back(warning);
    body["warnings"] = std::move(list);
  }
}

std::string declaredByBindText(std::string_view zone, std::string_view where) {
  return fmt::format("{} is already declared in BIND's configuration at {}", zone, where);
}

Refusal noDefaults() {
  return refusal(
      "no zone defaults configured",
      Error{"set default nameservers in Settings before using defaults", ErrorKind::Invalid});
}

}  // namespace quorvane::api
