#pragma once
// JSON answers of the API: the error envelope, ad hoc objects (members
// sorted) and model payloads (members in definition order).

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string_view>

#include "core/error.hpp"
#include "http/response.hpp"

namespace quorvane::api {

// The one map from an error's kind to the answer's status and its "code"
// when the caller names none: NotFound 404 "NOT_FOUND", Invalid 400
// "INVALID_REQUEST", Conflict 409 "CONFLICT", RefusedByBind 400
// "BIND_REJECTED", Unavailable 503 "UNAVAILABLE", Forbidden 403 "FORBIDDEN",
// Internal 500 "INTERNAL_ERROR".
struct ErrorStatus {
  int status;
  std::string_view code;
};
ErrorStatus errorStatus(ErrorKind kind);

// {"error": message, "detail": the error's text, "code": code, else the
// kind's} with the status of the error's kind.
http::Response errorAnswer(std::string_view message, const Error& error,
                           std::string_view code = {});

// {"error": message, "detail": the error's text, "code": code when given}.
boost::json::object errResp(std::string_view message, const Error& error,
                            std::optional<std::string_view> code = std::nullopt);
boost::json::object errResp(std::string_view message, std::string_view detail,
                            std::optional<std::string_view> code = std::nullopt);

// An ad hoc object: members sorted by key.
http::Response answer(int status, const boost::json::object& object);
// A model payload, or any value whose member order is already right.
http::Response answerValue(int status, const boost::json::value& value);
// {"message": text}
http::Response answerMessage(int status, std::string_view message);
// {"error": message, "code": code} — the codes sent without "detail".
http::Response answerCode(int status, std::string_view message, std::string_view code);

}  // namespace quorvane::api
