/*
 * Keeps a list of webhooks and posts events to those whose filter takes them. Create checks the
 * URL and adds an entry under a random id; Dispatch encodes the event once, copies the matching
 * entries and gives each to the pool, where deliver posts it and stampTriggered records that an
 * answer came. Test takes a shorter path and posts from the calling thread. The list is shared by
 * callers and workers and is reached through list_, while stopping_ cuts posts short when the
 * store is destroyed.
 */
#include "observe/webhook.hpp"

#include <boost/url/grammar/ci_string.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "observe/webhook_delivery.hpp"
#include "observe/webhook_json.hpp"
#include "observe/webhook_pool.hpp"

namespace quorvane::webhooks {
namespace {

// Eight random bytes become 16 hex digits, the high half of each byte first: 0xA7 gives "a7".
Result<std::string> randomID() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<unsigned char, 8> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return fail("reading random bytes failed");
  }
  std::string id;
  for (unsigned char byte : bytes) {
    id += kDigits[byte >> 4];
    id += kDigits[byte & 0x0F];
  }
  return id;
}

}  // namespace

bool accepts(const Webhook& webhook, std::string_view event) {
  return webhook.events.empty() ||
         std::find(webhook.events.begin(), webhook.events.end(), event) != webhook.events.end();
}

Result<void> checkURL(std::string_view url) {
  // The unsigned parameter matters: where char is signed, bytes from 0x80 up would be negative and
  // be taken for control characters.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return fail(ErrorKind::Invalid, "url must not contain white space or control characters");
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) {
    // Picks the more helpful message. Without a colon, find gives npos and the whole text counts
    // as the scheme, so "example.com" is told to use http or https, while a broken http URL gets
    // the parser's reason.
    auto scheme = url.substr(0, url.find(':'));
    if (!boost::urls::grammar::ci_is_equal(scheme, "http") &&
        !boost::urls::grammar::ci_is_equal(scheme, "https"))
      return fail(ErrorKind::Invalid, "url must be an http or https URL");
    return fail(ErrorKind::Invalid, "url is not a valid URL: " + parsed.error().message());
  }
  auto scheme = parsed->scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https)
    return fail(ErrorKind::Invalid, "url must be an http or https URL");
  if (!parsed->has_authority() || parsed->encoded_host().empty())
    return fail(ErrorKind::Invalid, "url must name a host");
  return {};
}

std::string maskedURL(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || !parsed->has_userinfo()) return std::string(url);
  boost::urls::url masked(*parsed);
  masked.set_encoded_userinfo("***");
  return std::string(masked.buffer());
}

// Members are initialised in the order of their declaration, so options_ is ready when the pool's
// settings are read from it.
Store::Store(std::filesystem::path path, StoreOptions options, std::vector<Webhook> list)
    : options_(std::move(options)),
      list_({std::move(path), 0600}, encodeList, std::move(list)),
      pool_(std::make_unique<TaskPool>(options_.keptWorkers, options_.idleExit)) {}

Store::~Store() {
  // Fired before the pool is joined; otherwise the join could wait for slow receivers up to the
  // delivery limit.
  stopping_.fire();
  pool_.reset();  // joins the workers while the list is still alive
}

Result<std::unique_ptr<Store>> Store::Open(std::filesystem::path path, StoreOptions options) {
  auto list = store::loadStoreFile(path, std::vector<Webhook>{}, decodeList);
  if (!list) return std::unexpected(list.error());
  return std::unique_ptr<Store>(new Store(std::move(path), std::move(options), std::move(*list)));
}

// Works on a copy, so the secrets used for signing stay intact. An empty secret stays empty, which
// shows that the webhook is unsigned.
std::vector<Webhook> Store::List() const {
  std::vector<Webhook> out = list_.copy();
  for (auto& webhook : out) {
    if (!webhook.secret.empty()) webhook.secret = kMaskedSecret;
  }
  return out;
}

Result<Webhook> Store::Create(std::string name, std::string url, std::string secret,
                              std::vector<std::string> events) {
  if (auto usable = checkURL(url); !usable) return std::unexpected(usable.error());
  auto id = randomID();
  if (!id) return failWrapped("generate id", id.error());
  Webhook webhook{*id,
                  std::move(name),
                  std::move(url),
                  std::move(secret),
                  std::move(events),
                  Timestamp{options_.clock(), {}},
                  std::nullopt};
  // The entry is copied into the list, not moved, because it is returned afterwards.
  auto added = list_.update([&webhook](std::vector<Webhook>& list) -> Result<void> {
    list.push_back(webhook);
    return {};
  });
  if (!added) return std::unexpected(added.error());
  return webhook;
}

Result<void> Store::Delete(std::string_view id) {
  return list_.update([id](std::vector<Webhook>& list) -> Result<void> {
    // erase_if returns the number of entries removed, so zero reveals an unknown id.
    if (std::erase_if(list, [id](const Webhook& w) { return w.id == id; }) == 0)
      return fail(ErrorKind::NotFound, std::string(kNotFound));
    return {};
  });
}

// The tasks share one encoded body, and each holds a reference that keeps it alive after this call
// returns. Targets are copies, so a webhook deleted meanwhile still gets a delivery already
// queued, and no network wait happens inside list_.read.
void Store::Dispatch(Event event) {
  if (!event.timestamp) event.timestamp = Timestamp{options_.clock(), {}};
  auto body = std::make_shared<const std::string>(encodeEvent(event));
  std::vector<Webhook> targets = list_.read([&event](const std::vector<Webhook>& list) {
    std::vector<Webhook> taking;
    std::ranges::copy_if(list, std::back_inserter(taking),
                         [&](const Webhook& w) { return accepts(w, event.event); });
    return taking;
  });
  // Refused only while the store is being destroyed.
  for (auto& target : targets) {
    (void)pool_->submit([this, body, target = std::move(target)] { deliver(target, *body); });
  }
}

void Store::deliver(const Webhook& target, const std::string& body) {
  auto status = post({target.url, body, target.secret, options_.deliveryLimit}, stopping_);
  // Any answer counts, error statuses included; transport failures leave no trace.
  if (status) stampTriggered(target.id);
  // Runs on a pool worker, possibly on several at once, so the callback must cope with that. A 404
  // stamps the webhook but reports false; a transport failure reports false without a stamp.
  if (options_.onDelivery) options_.onDelivery(status && *status < 400);
}

void Store::stampTriggered(const std::string& id) {
  // A stamp that cannot be written only loses the time.
  (void)list_.update([this, &id](std::vector<Webhook>& list) -> Result<void> {
    // Looked up again by id, since the webhook may have been deleted while its delivery was under
    // way.
    auto it = std::ranges::find(list, id, &Webhook::id);
    if (it == list.end()) return fail(ErrorKind::NotFound, std::string(kNotFound));
    it->lastTriggered = Timestamp{options_.clock(), {}};
    return {};
  });
}

// Returns a copy, so Test can wait for the network without holding on to the list.
std::optional<Webhook> Store::find(std::string_view id) const {
  return list_.read([id](const std::vector<Webhook>& list) -> std::optional<Webhook> {
    auto it = std::ranges::find(list, id, &Webhook::id);
    if (it == list.end()) return std::nullopt;
    return *it;
  });
}

// Ignores the webhook's event filter and bypasses the pool: waitIdle does not wait for this post,
// and onDelivery is not told of it.
Result<void> Store::Test(std::string_view id) {
  std::optional<Webhook> target = find(id);
  if (!target) return fail(ErrorKind::NotFound, std::string(kNotFound));
  Event ping{.event = "ping", .actor = "system", .timestamp = Timestamp{options_.clock(), {}}};
  std::string body = encodeEvent(ping);
  auto status = post({target->url, body, target->secret, options_.deliveryLimit}, stopping_);
  if (!status) return std::unexpected(status.error());
  if (*status >= 400) return fail("remote returned " + std::to_string(*status));
  return {};
}

void Store::waitIdle() {
  pool_->waitIdle();
}

}  // namespace quorvane::webhooks
