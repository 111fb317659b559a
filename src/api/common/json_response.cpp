#include "api/common/json_response.hpp"

#include "core/json.hpp"

namespace quorvane::api {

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
