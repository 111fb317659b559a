/*
 * Serves the webhook list, its changes and a test delivery, and passes zone changes on to the
 * store for dispatch. The request handlers keep no state of their own: they read the input, call
 * the store and turn its result into a status. Creation and deletion are written to the audit log,
 * and only once the store has reported success. dispatchChange answers no request; it is the entry
 * for code that has a change to announce.
 */
#include "api/admin/webhook_handlers.hpp"

#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"
#include "observe/webhook_json.hpp"

namespace quorvane::api {
namespace {

struct CreateWebhookRequest {
  std::string name;
  std::string url;
  std::string secret;
  std::vector<std::string> events;
};

Result<CreateWebhookRequest> bindCreate(std::string_view text) {
  auto body = RequestBody::parse(text);
  if (!body) return std::unexpected(body.error());
  auto name = body->text("name", Need::Required);
  auto url = body->text("url", Need::Required);
  auto secret = body->text("secret");
  auto events = body->textList("events");
  // Gathers a pointer to the error of each failed read, null for the good ones, and returns the
  // first in the order name, url, secret, events. The values are dereferenced below only after all
  // four have passed.
  for (const auto* error :
       {name ? nullptr : &name.error(), url ? nullptr : &url.error(),
        secret ? nullptr : &secret.error(), events ? nullptr : &events.error()}) {
    if (error) return std::unexpected(*error);
  }
  return CreateWebhookRequest{std::move(*name), std::move(*url), std::move(*secret),
                              std::move(*events)};
}

}  // namespace

http::Response ListWebhooks(const webhooks::Store& webhooks, const http::Request&) {
  return http::Response::jsonText(200, webhooks::encodeListing(webhooks.List()));
}

http::Response CreateWebhook(webhooks::Store& webhooks, audit::Logger* log,
                             const http::Request& request) {
  auto input = bindCreate(request.body);
  if (!input) return answer(400, {{"error", "name and url are required"}});
  if (auto usable = webhooks::checkURL(input->url); !usable) {
    return answer(400, {{"error", usable.error().message}});
  }
  // Built before the call below, which moves name and url out of input. The URL is masked because
  // this text goes to the audit log.
  std::string detail = input->name + " \u2192 " + webhooks::maskedURL(input->url);
  auto created = webhooks.Create(std::move(input->name), std::move(input->url),
                                 std::move(input->secret), std::move(input->events));
  if (!created) {
    return answer(500, {{"error", "failed to create webhook: " + created.error().message}});
  }
  auditRequest(log, request, "WEBHOOK_CREATE", {.detail = std::move(detail)});
  return http::Response::jsonText(201, webhooks::encodeCreated(*created));
}

http::Response DeleteWebhook(webhooks::Store& webhooks, audit::Logger* log,
                             const http::Request& request) {
  std::string id = request.param("id");
  if (auto deleted = webhooks.Delete(id); !deleted) {
    // An unknown id is answered here with a fixed text; other errors of the store go through
    // errorAnswer.
    if (deleted.error().kind == ErrorKind::NotFound)
      return answer(404, {{"error", webhooks::kNotFound}});
    return errorAnswer("failed to delete webhook", deleted.error());
  }
  auditRequest(log, request, "WEBHOOK_DELETE", {.detail = id});
  return answerMessage(200, "webhook deleted");
}

http::Response TestWebhook(webhooks::Store& webhooks, const http::Request& request) {
  auto tested = webhooks.Test(request.param("id"));
  if (!tested) {
    // Past the look-up every failure is the receiver's (its status, or why it
    // could not be reached): a bad gateway, not a fault of this service.
    bool unknown = tested.error().kind == ErrorKind::NotFound;
    return answer(unknown ? 404 : 502, {{"error", tested.error().message}});
  }
  return answerMessage(200, "test ping delivered");
}

void dispatchChange(webhooks::Store* webhooks, const Actor& actor, std::string_view event,
                    std::string zone, std::optional<webhooks::RecordPayload> record) {
  // Callers may pass no store, and the change is then dropped without a message. Otherwise the
  // event carries the time of this call.
  if (webhooks == nullptr) return;
  webhooks->Dispatch({.event = std::string(event),
                      .zone = std::move(zone),
                      .record = std::move(record),
                      .actor = actor.user,
                      .timestamp = Timestamp::nowUTC()});
}

}  // namespace quorvane::api
