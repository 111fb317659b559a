#pragma once
// The token file: a JSON array of token objects, two-space indented.

#include <string>
#include <string_view>
#include <vector>

#include "access/token_store.hpp"
#include "core/error.hpp"

namespace quorvane::tokens {

std::string encodeTokens(const std::vector<Token>& tokens);
Result<std::vector<Token>> decodeTokens(std::string_view text);

// The listing: an array of objects with "id", "name", "created_at" and
// "last_used" (left out while never used).
std::string encodeInfos(const std::vector<Info>& infos);

}  // namespace quorvane::tokens
