#pragma once
// Webhook endpoints (list, create, delete, test ping) and the handler step
// that announces a change to the registered endpoints.

#include <optional>
#include <string>
#include <string_view>

#include "api/common/actor.hpp"
#include "http/request.hpp"
#include "http/response.hpp"
#include "observe/audit.hpp"
#include "observe/webhook.hpp"

namespace quorvane::api {

// GET /api/v1/admin/webhooks: every webhook, set secrets shown as "***".
http::Response ListWebhooks(const webhooks::Store& webhooks, const http::Request& request);
// POST /api/v1/admin/webhooks: 201 with the new webhook, its secret left out.
http::Response CreateWebhook(webhooks::Store& webhooks, audit::Logger* log,
                             const http::Request& request);
// DELETE /api/v1/admin/webhooks/:id
http::Response DeleteWebhook(webhooks::Store& webhooks, audit::Logger* log,
                             const http::Request& request);
// POST /api/v1/admin/webhooks/:id/test: posts a ping and reports the outcome:
// 200, 404 for an unknown ID, 502 {"error"} naming what the receiver did.
http::Response TestWebhook(webhooks::Store& webhooks, const http::Request& request);

// The dispatch step: announces a change with the actor's user; returns at
// once and does nothing without a webhook list.
void dispatchChange(webhooks::Store* webhooks, const Actor& actor, std::string_view event,
                    std::string zone, std::optional<webhooks::RecordPayload> record = std::nullopt);

}  // namespace quorvane::api
