#pragma once
// bcrypt password hashing through libxcrypt.

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::access {

// bcrypt reads at most this many bytes of a password; longer ones are refused
// rather than silently cut.
inline constexpr size_t kMaxPasswordBytes = 72;

// A "$2a$" hash of cost 10 in the 60-character text form.
Result<std::string> hashPassword(std::string_view password);

// True when the password matches a bcrypt hash of version 2a, 2b or 2y.
// Any other or unreadable hash text never matches.
bool verifyPassword(std::string_view password, std::string_view hash);

}  // namespace quorvane::access
