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

// The one map from an error's kind to the answer's status: NotFound 404,
// Invalid 400, Conflict 409, RefusedByBind 400, Unavailable 503, Forbidden
// 403, Internal 500.
int statusOf(ErrorKind kind);

// {"error": message, "detail": the error's text, "code": code when given}
// with the status of the error's kind. Codes are the documented ones the
// answer names; a client branches on them, never on the message.
http::Response errorAnswer(std::string_view message, const Error& error,
                           std::string_view code = {});

// The same for a refusal of the caller's input (400), and for a failure of
// this host or service (500) whatever kind the cause had on its way up.
http::Response invalidAnswer(std::string_view message, const Error& why,
                             std::string_view code = {});
http::Response faultAnswer(std::string_view message, const Error& cause,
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
