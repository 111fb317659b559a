#pragma once
// The signature a receiver checks: HMAC-SHA256 of the exact body bytes.

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace quorvane::webhooks {

inline constexpr std::string_view kSignatureHeader = "X-Webhook-Signature";

// "sha256=" and the lower-case hex HMAC-SHA256 of body keyed with secret.
Result<std::string> signBody(std::string_view secret, std::string_view body);

}  // namespace quorvane::webhooks
