/*
 * Lists, creates and revokes API tokens through the token store, which generates the keys and
 * keeps the records. CreateToken reads the name and the optional limits, prepares the answer and
 * the audit text, and only then asks the store for a token. The key leaves in that one answer and
 * is not put in the audit detail. Both changing handlers write their audit entry only after the
 * store has succeeded.
 */
#include "api/access/token_handlers.hpp"

#include "access/token_scope.hpp"
#include "access/token_scope_json.hpp"
#include "access/token_store_json.hpp"
#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"

namespace quorvane::api {
namespace {

// The optional "scope" and "expires_at" of a create request.
Result<tokens::TokenLimits> limitsOf(const RequestBody& body) {
  tokens::TokenLimits limits;
  // A null scope counts as none, and a token without a scope is an admin token. A scope that fails
  // to decode is an error, so a mistake in it cannot yield wider access.
  if (const auto* scope = body.raw("scope"); scope && !scope->is_null()) {
    auto decoded = access::scopeFromJson(*scope);
    if (!decoded) return std::unexpected(decoded.error());
    limits.scope = std::move(*decoded);
  }
  auto expires = body.text("expires_at");
  if (!expires) return std::unexpected(expires.error());
  if (!expires->empty()) {
    auto parsed = parseRFC3339(*expires);
    // Refuses text that does not parse and also a parse that yields no time; without the second
    // test the dereference below would have no value to read.
    if (!parsed || !*parsed) return fail(ErrorKind::Invalid, "expires_at must be an RFC 3339 time");
    limits.expiresAt = Timestamp{(*parsed)->instant, {}};
  }
  return limits;
}

}  // namespace

http::Response ListTokens(const tokens::Store& tokens, const http::Request&) {
  return http::Response::jsonText(200, tokens::encodeInfos(tokens.List()));
}

http::Response CreateToken(tokens::Store& tokens, audit::Logger* log,
                           const http::Request& request) {
  auto body = RequestBody::parse(request.body);
  // A body that does not parse is carried on as a failed name, so both cases get the same 400.
  // Past that return the body is known to be there, which limitsOf(*body) relies on.
  auto name = body ? body->text("name", Need::Required) : std::unexpected(body.error());
  if (!name) return answer(400, {{"error", "name is required"}});
  auto limits = limitsOf(*body);
  if (!limits) return invalidAnswer("invalid request", limits.error());
  // The audit text and the echoed limits are built before Create, because the limits are moved
  // into that call and must not be read afterwards.
  std::string detail = *name;
  if (limits->scope) detail += " (" + access::describeScope(*limits->scope) + ")";
  boost::json::object created{{"message", "Save this token now — it will not be shown again"}};
  if (limits->scope) created["scope"] = access::scopeToJson(*limits->scope);
  if (limits->expiresAt) created["expires_at"] = formatRFC3339(*limits->expiresAt);
  auto made = tokens.Create(*name, std::move(*limits));
  // The store answers Invalid for an expiry that does not lie ahead, which is the client's mistake
  // and so not a 500.
  if (!made && made.error().kind == ErrorKind::Invalid)
    return invalidAnswer("invalid request", made.error());
  if (!made) return answer(500, {{"error", "failed to create token: " + made.error().message}});
  auditRequest(log, request, "TOKEN_CREATE", {.detail = detail});
  created["id"] = made->id;
  created["token"] = made->key;
  return answer(201, created);
}

http::Response RevokeToken(tokens::Store& tokens, audit::Logger* log,
                           const http::Request& request) {
  std::string id = request.param("id");
  // Read before Revoke, since the store can no longer look the name up once the token is gone.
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
