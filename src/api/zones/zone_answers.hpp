#pragma once
// The zone service's results as answers: a refusal as the error envelope
// with its kind's status, a committed change through the handler's own
// answer, holding the zone's lock until that answer is written.

#include <utility>

#include "api/common/audit_step.hpp"
#include "api/zones/zone_service.hpp"
#include "http/request.hpp"
#include "http/response.hpp"

namespace quorvane::api {

http::Response refusalAnswer(const Refusal& refusal);

template <class Build>
http::Response answerOutcome(ZoneOutcome outcome, Build build) {
  if (!outcome) return refusalAnswer(outcome.error());
  http::Response response = build(std::as_const(outcome->warnings));
  if (outcome->lock) response.heldUntilWritten.push_back(std::move(outcome->lock));
  return response;
}

}  // namespace quorvane::api
