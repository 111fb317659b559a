/*
 * Builds the API's JSON answers. Failures run from errorAnswer through errResp into answer, which
 * sorts the members, while invalidAnswer and faultAnswer first replace the error's kind and so fix
 * the status. answerValue skips the sorting and keeps the member order it is given.
 */
#include "api/common/json_response.hpp"

#include "core/json.hpp"

namespace quorvane::api {

int statusOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return 404;
    case ErrorKind::Invalid: return 400;
    case ErrorKind::Conflict: return 409;
    case ErrorKind::RefusedByBind: return 400;
    case ErrorKind::Unavailable: return 503;
    case ErrorKind::Forbidden: return 403;
    // Breaks to the 500 below, which also covers a value outside the enum; with no default label,
    // a compiler can warn about a kind left out here.
    case ErrorKind::Internal: break;
  }
  return 500;
}

http::Response errorAnswer(std::string_view message, const Error& error, std::string_view code) {
  // An empty code becomes no code, so the body leaves the member out instead of sending an empty
  // string.
  std::optional<std::string_view> named;
  if (!code.empty()) named = code;
  return answer(statusOf(error.kind), errResp(message, error, named));
}

http::Response invalidAnswer(std::string_view message, const Error& why, std::string_view code) {
  return errorAnswer(message, asKind(ErrorKind::Invalid, why), code);
}

// A NotFound cause, for example, would give 404 through errorAnswer but gives 500 here.
http::Response faultAnswer(std::string_view message, const Error& cause, std::string_view code) {
  return errorAnswer(message, asKind(ErrorKind::Internal, cause), code);
}

boost::json::object errResp(std::string_view message, std::string_view detail,
                            std::optional<std::string_view> code) {
  boost::json::object body;
  body["error"] = message;
  body["detail"] = detail;
  if (code) body["code"] = *code;
  return body;
}

boost::json::object errResp(std::string_view message, const Error& error,
                            std::optional<std::string_view> code) {
  return errResp(message, std::string_view(error.message), code);
}

http::Response answer(int status, const boost::json::object& object) {
  return http::Response::jsonText(status, json::serialize(json::sorted(object)));
}

http::Response answerValue(int status, const boost::json::value& value) {
  return http::Response::jsonText(status, json::serialize(value));
}

http::Response answerMessage(int status, std::string_view message) {
  return answer(status, {{"message", message}});
}

http::Response answerCode(int status, std::string_view message, std::string_view code) {
  return answer(status, {{"error", message}, {"code", code}});
}

}  // namespace quorvane::api
