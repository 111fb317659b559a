#pragma once
// Checking and matching token scopes: pure functions over the plain value.

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/token_scope.hpp"

namespace quorvane::access {

std::string_view accessName(ScopeAccess access);
std::optional<ScopeAccess> accessNamed(std::string_view name);

// Lower-cases, drops trailing dots and upper-cases types; a bad zone or
// owner pattern, an unknown type or an empty zone list is Invalid, naming
// the entry at fault.
Result<TokenScope> normalizedScope(TokenScope scope);

bool allows(const TokenScope& scope, ScopeAccess needed);
// The zone name may be given in any case, with or without its final dot.
bool coversZone(const TokenScope& scope, std::string_view zone);
// `owner` is "@", relative to the zone, or absolute with its final dot.
bool coversRecord(const TokenScope& scope, std::string_view zone, std::string_view owner,
                  std::string_view type);
// The zone and every record in it: what zone-wide changes and whole-zone
// reads need.
bool coversWholeZone(const TokenScope& scope, std::string_view zone);

// "records on example.com, *.example.net: TXT named _acme-challenge"
std::string describeScope(const TokenScope& scope);

}  // namespace quorvane::access
