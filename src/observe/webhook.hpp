#pragma once
// Webhooks: registered endpoints told about zone and record changes. The
// list lives in memory and is mirrored to one JSON file; every delivery in
// flight has a background thread of its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel_signal.hpp"
#include "core/error.hpp"
#include "core/record_data.hpp"
#include "core/time_format.hpp"
#include "store/file_backed.hpp"

namespace quorvane::webhooks {

inline constexpr std::string_view kMaskedSecret = "***";
inline constexpr std::string_view kNotFound = "webhook not found";

struct Webhook {
  std::string id;  // 16 lower-case hex digits
  std::string name;
  std::string url;                         // http or https only
  std::string secret;                      // empty: unsigned deliveries
  std::vector<std::string> events;         // empty: every event
  std::optional<Timestamp> createdAt;      // absent: the zero time
  std::optional<Timestamp> lastTriggered;  // absent until a delivery got an answer

  friend bool operator==(const Webhook&, const Webhook&) = default;
};

// The "record" of record events. Receivers see the ID, the zone, and of
// the record's data the name, type, value and TTL.
struct RecordPayload : RecordData {
  std::string id{};
  std::string zone{};
};

struct Event {
  std::string event{};                    // "record.created", "ping", ...
  std::string zone{};                     // left out when empty
  std::optional<RecordPayload> record{};  // record events only
  std::string secondary{};                // secondary events: its name; left out when empty
  std::string actor{};                    // left out when empty
  std::optional<Timestamp> timestamp{};   // empty: stamped on dispatch
};

// True when the filter takes the event: an empty filter takes every event,
// otherwise the exact (case-sensitive) name must be listed.
bool accepts(const Webhook& webhook, std::string_view event);

// Only http and https URLs are delivered; anything else could make the
// service read local files or speak other protocols to inside hosts.
// The URL is parsed whole: white space and control characters are refused,
// and it must name a host.
Result<void> checkURL(std::string_view url);

// The URL with any credentials in it replaced by "***", for showing and
// auditing; the stored URL keeps them for delivery.
std::string maskedURL(std::string_view url);

struct StoreOptions {
  std::function<SysNanos()> clock = [] { return Timestamp::nowUTC().instant; };
  std::chrono::milliseconds deliveryLimit{10'000};  // whole exchange
  std::size_t keptWorkers = 4;                      // idle delivery threads kept for reuse
  std::chrono::milliseconds idleExit{30'000};       // extra threads end after idling this long
  // Told of every event delivery: true when it got an answer below 400.
  std::function<void(bool delivered)> onDelivery;
};

class TaskPool;

class Store {
 public:
  // Loads the file; a missing file is an empty list, an unreadable or
  // undecodable one is an error.
  static Result<std::unique_ptr<Store>> Open(std::filesystem::path path, StoreOptions options = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Every set secret shown as "***".
  std::vector<Webhook> List() const;
  // The new webhook, secret included. It receives events once the file
  // holds it: a failed write leaves the list as it was.
  Result<Webhook> Create(std::string name, std::string url, std::string secret,
                         std::vector<std::string> events);
  // NotFound "webhook not found" for an unknown id; a failed write keeps the
  // webhook.
  Result<void> Delete(std::string_view id);
  // Starts one delivery to each webhook that takes the event and returns at
  // once; deliveries are tried once each.
  void Dispatch(Event event);
  // Posts a "ping" to one webhook and waits for the answer; a status of 400
  // or above is an error. Leaves "last_triggered" alone.
  Result<void> Test(std::string_view id);

  // Blocks until every started delivery has finished.
  void waitIdle();

  const std::filesystem::path& path() const { return list_.path(); }

 private:
  Store(std::filesystem::path path, StoreOptions options, std::vector<Webhook> list);
  void deliver(const Webhook& target, const std::string& body);
  void stampTriggered(const std::string& id);
  std::optional<Webhook> find(std::string_view id) const;

  const StoreOptions options_;
  store::FileBacked<std::vector<Webhook>> list_;
  CancelSignal stopping_;  // cuts in-flight deliveries short on shutdown
  std::unique_ptr<TaskPool> pool_;
};

}  // namespace quorvane::webhooks
