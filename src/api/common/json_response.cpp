#include "api/common/json_response.hpp"

#include "core/json.hpp"

namespace quorvane::api {

ErrorStatus errorStatus(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NotFound: return {404, "NOT_FOUND"};
    case ErrorKind::Invalid: return {400, "INVALID_REQUEST"};
    case ErrorKind::Conflict: return {409, "CONFLICT"};
    case ErrorKind::RefusedByBind: return {400, "BIND_REJECTED"};
    case ErrorKind::Unavailable: return {503, "UNAVAILABLE"};
    case ErrorKind::Forbidden: return {403, "FORBIDDEN"};
    case ErrorKind::Internal: break;
  }
  return {500, "INTERNAL_ERROR"};
}

http::Response errorAnswer(std::string_view message, const Error& error, std::string_view code) {
  ErrorStatus mapped = errorStatus(error.kind);
  return answer(mapped.status, errResp(message, error, code.empty() ? mapped.code : code));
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
