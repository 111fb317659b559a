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
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::webhooks {
namespace {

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
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return fail("url must not contain white space or control characters");
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) {
    auto scheme = url.substr(0, url.find(':'));
    if (!boost::urls::grammar::ci_is_equal(scheme, "http") &&
        !boost::urls::grammar::ci_is_equal(scheme, "https"))
      return fail("url must be an http or https URL");
    return fail("url is not a valid URL: " + parsed.error().message());
  }
  auto scheme = parsed->scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https)
    return fail("url must be an http or https URL");
  if (!parsed->has_authority() || parsed->encoded_host().empty())
    return fail("url must name a host");
  return {};
}

std::string maskedURL(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed || !parsed->has_userinfo()) return std::string(url);
  boost::urls::url masked(*parsed);
  masked.set_encoded_userinfo("***");
  return std::string(masked.buffer());
}

Store::Store(std::filesystem::path path, StoreOptions options, std::vector<Webhook> list)
    : path_(std::move(path)),
      options_(std::move(options)),
      list_(std::move(list)),
      pool_(std::make_unique<TaskPool>(options_.keptWorkers, options_.idleExit)) {}

Store::~Store() {
  stopping_.fire();
  pool_.reset();  // joins the workers while the list is still alive
}

Result<std::unique_ptr<Store>> Store::Open(std::filesystem::path path, StoreOptions options) {
  bool missing = false;
  auto text = sys::readFile(path, &missing);
  if (!text && !missing) return std::unexpected(text.error());
  std::vector<Webhook> list;
  if (text) {
    auto decoded = decodeList(*text);
    if (!decoded) return failWrapped("decoding " + path.string(), decoded.error());
    list = std::move(*decoded);
  }
  return std::unique_ptr<Store>(new Store(std::move(path), std::move(options), std::move(list)));
}

std::vector<Webhook> Store::List() const {
  std::shared_lock lock(mutex_);
  std::vector<Webhook> out = list_;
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
  std::uint64_t change = 0;
  {
    std::unique_lock lock(mutex_);
    list_.push_back(webhook);
    change = ++changes_;
  }
  if (auto written = writeFile(change); !written) return std::unexpected(written.error());
  return webhook;
}

Result<void> Store::Delete(std::string_view id) {
  std::uint64_t change = 0;
  {
    std::unique_lock lock(mutex_);
    if (std::erase_if(list_, [&](const Webhook& w) { return w.id == id; }) == 0) {
      return fail(std::string(kNotFound));
    }
    change = ++changes_;
  }
  return writeFile(change);
}

void Store::Dispatch(Event event) {
  if (!event.timestamp) event.timestamp = Timestamp{options_.clock(), {}};
  auto body = std::make_shared<const std::string>(encodeEvent(event));
  std::vector<Webhook> targets;
  {
    std::shared_lock lock(mutex_);
    std::copy_if(list_.begin(), list_.end(), std::back_inserter(targets),
                 [&](const Webhook& w) { return accepts(w, event.event); });
  }
  // Refused only while the store is being destroyed.
  for (auto& target : targets) {
    (void)pool_->submit([this, body, target = std::move(target)] { deliver(target, *body); });
  }
}

void Store::deliver(const Webhook& target, const std::string& body) {
  auto status = post({target.url, body, target.secret, options_.deliveryLimit}, stopping_);
  // Any answer counts, error statuses included; transport failures leave no trace.
  if (status) stampTriggered(target.id);
}

void Store::stampTriggered(const std::string& id) {
  std::uint64_t change = 0;
  {
    std::unique_lock lock(mutex_);
    auto it =
        std::find_if(list_.begin(), list_.end(), [&](const Webhook& w) { return w.id == id; });
    if (it == list_.end()) return;
    it->lastTriggered = Timestamp{options_.clock(), {}};
    change = ++changes_;
  }
  (void)writeFile(change);
}

Result<void> Store::Test(std::string_view id) {
  std::optional<Webhook> target;
  {
    std::shared_lock lock(mutex_);
    auto it =
        std::find_if(list_.begin(), list_.end(), [&](const Webhook& w) { return w.id == id; });
    if (it != list_.end()) target = *it;
  }
  if (!target) return fail(std::string(kNotFound));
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

Result<void> Store::writeFile(std::uint64_t upTo) {
  // Encoding under the file lock makes the last write carry the newest list,
  // so a burst of stamps waiting here needs only one more write.
  std::lock_guard fileLock(fileMutex_);
  if (written_ >= upTo) return {};
  std::string text;
  std::uint64_t holds = 0;
  {
    std::shared_lock lock(mutex_);
    text = encodeList(list_);
    holds = changes_;
  }
  if (auto dir = sys::makeDirs(path_.parent_path(), 0755); !dir) return dir;
  if (auto written = sys::writeFileAtomic(path_, text, 0600); !written) return written;
  written_ = holds;
  return {};
}

}  // namespace quorvane::webhooks
