/*
 * Converts tokens to JSON and back. encodeTokens writes the store's file with each digest in it,
 * while encodeInfos writes the listing from Info, which carries no digest. Both go through
 * putTimes and putLimits, so the optional members look the same in either form. decodeTokens reads
 * the file back with decodeToken as the reader for one entry, and an error there is returned
 * instead of a half-filled token.
 */
#include "access/token_store_json.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "access/token_scope_json.hpp"
#include "core/json.hpp"
#include "core/json_members.hpp"

namespace quorvane::tokens {
namespace {

Result<Token> decodeToken(const boost::json::value& value) {
  if (!value.is_object()) return fail("token entry is not an object");
  const auto& object = value.get_object();
  Token token;
  // Each key is paired with the address of the field it fills, so the loop returns at the first
  // member that fails and later fields stay untouched.
  for (auto [key, field] : {std::pair{"id", &token.id}, std::pair{"name", &token.name},
                            std::pair{"hash", &token.hash}}) {
    auto text = json::textMember(object, key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  auto created = json::timeMember(object, "created_at");
  if (!created) return std::unexpected(created.error());
  auto used = json::timeMember(object, "last_used");
  if (!used) return std::unexpected(used.error());
  token.createdAt = *created;
  token.lastUsed = *used;
  auto expires = json::timeMember(object, "expires_at");
  if (!expires) return std::unexpected(expires.error());
  token.expiresAt = *expires;
  // A missing scope and a JSON null both leave the pointer null, which means an admin token. A
  // scope that is there but does not decode must therefore fail the entry: skipping it would widen
  // a limited token to an admin one.
  if (const auto* scope = object.if_contains("scope"); scope && !scope->is_null()) {
    auto decoded = access::scopeFromJson(*scope);
    // The id was filled by the loop above, so the message can name the token.
    if (!decoded) return failWrapped("token " + token.id, decoded.error());
    token.scope = std::make_shared<const TokenScope>(std::move(*decoded));
  }
  return token;
}

void putTimes(boost::json::object& object, const std::optional<Timestamp>& createdAt,
              const std::optional<Timestamp>& lastUsed) {
  // "created_at" is written even when the time is absent, whereas "last_used" is left out for a
  // token never used.
  object["created_at"] = formatRFC3339(createdAt);
  if (lastUsed) object["last_used"] = formatRFC3339(*lastUsed);
}

// Left out for an admin token that never expires, so older files read the same.
void putLimits(boost::json::object& object, const std::shared_ptr<const TokenScope>& scope,
               const std::optional<Timestamp>& expiresAt) {
  if (scope) object["scope"] = access::scopeToJson(*scope);
  if (expiresAt) object["expires_at"] = formatRFC3339(*expiresAt);
}

}  // namespace

std::string encodeTokens(const std::vector<Token>& tokens) {
  boost::json::array array;
  for (const auto& t : tokens) {
    boost::json::object object;
    object["id"] = t.id;
    object["name"] = t.name;
    object["hash"] = t.hash;
    putTimes(object, t.createdAt, t.lastUsed);
    putLimits(object, t.scope, t.expiresAt);
    array.push_back(std::move(object));
  }
  return json::serializeIndented(array);
}

Result<std::vector<Token>> decodeTokens(std::string_view text) {
  return json::decodeArray<Token>(text, "token file", decodeToken);
}

std::string encodeInfos(const std::vector<Info>& infos) {
  boost::json::array array;
  for (const auto& info : infos) {
    boost::json::object object;
    object["id"] = info.id;
    object["name"] = info.name;
    putTimes(object, info.createdAt, info.lastUsed);
    putLimits(object, info.scope, info.expiresAt);
    array.push_back(std::move(object));
  }
  return json::serialize(array);
}

}  // namespace quorvane::tokens
