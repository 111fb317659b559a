/*
 * Turns webhooks and events into JSON and reads the stored webhook list back. The toJson overloads
 * build the values, and their SecretKey and Url arguments decide what each encoder shows: the list
 * file keeps stored values, the listing masks URLs, and the create answer also drops the secret.
 * Decoding goes through decodeWebhook, which gives up at the first bad member. Boost.JSON objects
 * keep insertion order, so the order of the assignments sets the order of the keys.
 */
#include "observe/webhook_json.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "core/json.hpp"
#include "core/json_members.hpp"

namespace quorvane::webhooks {
namespace {

// A missing member and an explicit null both give an empty list. One element of another type fails
// the whole member, so ["a", 5] is an error and not a list of one.
Result<std::vector<std::string>> eventsMember(const boost::json::object& object) {
  const auto* value = object.if_contains("events");
  std::vector<std::string> events;
  if (value == nullptr || value->is_null()) return events;
  if (!value->is_array()) return fail("events is not an array");
  for (const auto& element : value->get_array()) {
    if (!element.is_string()) return fail("events holds a value that is not a string");
    events.emplace_back(element.get_string());
  }
  return events;
}

Result<Webhook> decodeWebhook(const boost::json::value& value) {
  if (!value.is_object()) return fail("webhook entry is not an object");
  const auto& object = value.get_object();
  Webhook webhook;
  // Pairs each key with the address of its field, so one loop reads all four texts. A failure
  // returns at once and the half-filled webhook is discarded.
  for (auto [key, field] : {std::pair{"id", &webhook.id}, std::pair{"name", &webhook.name},
                            std::pair{"url", &webhook.url}, std::pair{"secret", &webhook.secret}}) {
    auto text = json::textMember(object, key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  auto events = eventsMember(object);
  if (!events) return std::unexpected(events.error());
  webhook.events = std::move(*events);
  auto created = json::timeMember(object, "created_at");
  if (!created) return std::unexpected(created.error());
  webhook.createdAt = *created;
  auto triggered = json::timeMember(object, "last_triggered");
  if (!triggered) return std::unexpected(triggered.error());
  webhook.lastTriggered = *triggered;
  return webhook;
}

// Leave means that the key is left out of the object, not that the secret is left as it is.
enum class SecretKey { Keep, Leave };
enum class Url { Stored, Masked };

// Url defaults to Stored, so an encoder that should hide the address has to ask for Masked.
boost::json::object toJson(const Webhook& webhook, SecretKey secret, Url url = Url::Stored) {
  boost::json::object object;
  object["id"] = webhook.id;
  object["name"] = webhook.name;
  object["url"] = url == Url::Masked ? maskedURL(webhook.url) : webhook.url;
  // An empty secret gets no key even with Keep, so its absence can also mean that none is set.
  if (secret == SecretKey::Keep && !webhook.secret.empty()) object["secret"] = webhook.secret;
  boost::json::array events;
  for (const auto& event : webhook.events) events.emplace_back(event);
  // Written even when there are no events, as an empty array.
  object["events"] = std::move(events);
  object["created_at"] = formatRFC3339(webhook.createdAt);
  if (webhook.lastTriggered) object["last_triggered"] = formatRFC3339(*webhook.lastTriggered);
  return object;
}

// Url changes only the address; secrets go out just as the list holds them.
boost::json::array toJson(const std::vector<Webhook>& list, Url url = Url::Stored) {
  boost::json::array array;
  for (const auto& webhook : list) array.push_back(toJson(webhook, SecretKey::Keep, url));
  return array;
}

boost::json::object toJson(const RecordPayload& record) {
  // Sorted key order, as receivers have always seen it.
  boost::json::object object;
  object["id"] = record.id;
  object["name"] = record.Name;
  object["ttl"] = record.TTL;
  object["type"] = record.Type;
  object["value"] = record.Value;
  object["zone"] = record.zone;
  return object;
}

}  // namespace

// URLs stay unmasked here because decodeList takes the text back as the real address.
std::string encodeList(const std::vector<Webhook>& list) {
  return json::serializeIndented(toJson(list));
}

Result<std::vector<Webhook>> decodeList(std::string_view text) {
  return json::decodeArray<Webhook>(text, "webhook file", decodeWebhook);
}

std::string encodeListing(const std::vector<Webhook>& list) {
  return json::serialize(toJson(list, Url::Masked));
}

std::string encodeCreated(const Webhook& webhook) {
  return json::serialize(toJson(webhook, SecretKey::Leave, Url::Masked));
}

std::string encodeEvent(const Event& event) {
  boost::json::object object;
  object["event"] = event.event;
  // Empty texts are left out and not sent as "", while "event" and "timestamp" are in every body.
  if (!event.zone.empty()) object["zone"] = event.zone;
  if (event.record) object["record"] = toJson(*event.record);
  if (!event.secondary.empty()) object["secondary"] = event.secondary;
  if (!event.actor.empty()) object["actor"] = event.actor;
  object["timestamp"] = formatRFC3339(event.timestamp);
  return json::serialize(object);
}

}  // namespace quorvane::webhooks
