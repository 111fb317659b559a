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
