#include "api/access/token_handlers.hpp"

#include "access/token_store_json.hpp"
#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"

namespace quorvane::api {

http::Response ListTokens(const tokens::Store& tokens, const http::Request&) {
  return http::Response::jsonText(200, tokens::encodeInfos(tokens.List()));
}

http::Response CreateToken(tokens::Store& tokens, audit::Logger* log,
                           const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  auto name = body ? body->text("name", Need::Required) : std::unexpected(body.error());
  if (!name) return answer(400, {{"error", "name is required"}});
  auto key = tokens.Create(*name);
  if (!key) return answer(500, {{"error", "failed to create token: " + key.error().message}});
  auditRequest(log, request, "TOKEN_CREATE", {.detail = *name});
  return answer(201,
                {{"message", "Save this token now — it will not be shown again"}, {"token", *key}});
}

http::Response RevokeToken(tokens::Store& tokens, audit::Logger* log,
                           const http::Request& request) {
  std::string id = request.param("id");
  std::string name = tokens.Name(id);
  if (auto revoked = tokens.Revoke(id); !revoked) {
    if (revoked.error().kind == ErrorKind::NotFound)
      return answer(404, {{"error", "token not found"}});
    return errorAnswer("failed to revoke token", revoked.error());
  }
  auditRequest(log, request, "TOKEN_REVOKE", {.detail = name});
  return answerMessage(200, "token revoked");
}

}  // namespace quorvane::api
