/*
 * Turns a Refusal into an error response: one without details goes through errorAnswer, while one
 * with details has its body built here so that the list can be added.
 */
#include "api/zones/zone_answers.hpp"

#include "api/common/json_response.hpp"

#include <boost/json/array.hpp>

namespace quorvane::api {

http::Response refusalAnswer(const Refusal& refusal) {
  if (refusal.details.empty()) return errorAnswer(refusal.error, refusal.cause, refusal.code);
  std::optional<std::string_view> code;
  if (!refusal.code.empty()) code = refusal.code;
  auto body = errResp(refusal.error, refusal.cause, code);
  body["details"] = boost::json::array(refusal.details.begin(), refusal.details.end());
  return answer(statusOf(refusal.cause.kind), body);
}

}  // namespace quorvane::api
