#include "api/zones/zone_answers.hpp"

#include "api/common/json_response.hpp"

namespace quorvane::api {

http::Response refusalAnswer(const Refusal& refusal) {
  return errorAnswer(refusal.error, refusal.cause, refusal.code);
}

}  // namespace quorvane::api
