#pragma once
// JSON forms of webhooks and events: the list file, the listing, the create
// answer and the posted event body.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "observe/webhook.hpp"

namespace quorvane::webhooks {

// The list file: an array of webhooks, two-space indented, secrets in clear.
std::string encodeList(const std::vector<Webhook>& list);
// A missing "events" or null reads as the empty filter.
Result<std::vector<Webhook>> decodeList(std::string_view text);

// Compact array of webhooks as they are (callers mask secrets first).
std::string encodeListing(const std::vector<Webhook>& list);
// One webhook, compact, without its "secret" key.
std::string encodeCreated(const Webhook& webhook);

// The posted body: compact, keys "event", "zone", "record", "actor",
// "timestamp" in that order, empty ones left out. The event must carry its
// timestamp.
std::string encodeEvent(const Event& event);

}  // namespace quorvane::webhooks
