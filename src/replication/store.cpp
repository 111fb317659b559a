/*
 * Keeps the replication settings and secondaries in memory and mirrors them to one JSON file.
 * Opening decodes the file with strict type checks. A change then builds the new state beside the
 * current one, writes it out whole, and only on success replaces the members. One mutex is held
 * through that sequence, so changes cannot overwrite each other and readers see either the old or
 * the new state.
 */
#include "replication/store.hpp"

#include <openssl/rand.h>

#include <fmt/format.h>
#include <boost/json.hpp>

#include <algorithm>

#include "core/json.hpp"
#include "core/json_members.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::replication {
namespace js = boost::json;
namespace {

// The member names are the file format; secondaryFrom() must read the same ones.
js::object toJson(const Secondary& s) {
  return {{"id", s.id},     {"name", s.name},        {"address", s.address},
          {"port", s.port}, {"key_name", s.keyName}, {"created_at", s.createdAt}};
}

Result<Secondary> secondaryFrom(const js::value& value) {
  if (!value.is_object()) return fail("a secondary is not a JSON object");
  const auto& object = value.get_object();
  Secondary s;
  // Pairs each JSON member with the field it fills, so the text fields share one check and the
  // first failure ends the decoding.
  for (auto [key, field] :
       {std::pair{"id", &s.id}, std::pair{"name", &s.name}, std::pair{"address", &s.address},
        std::pair{"key_name", &s.keyName}, std::pair{"created_at", &s.createdAt}}) {
    auto text = json::textMember(object, key);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  // An absent port keeps the default of 53. A present one must be an integer from 1 to 65535,
  // which makes the narrowing cast below lossless; 0, 65536 and "53" as text are refused.
  if (const auto* port = object.if_contains("port")) {
    if (!port->is_int64() || port->as_int64() < 1 || port->as_int64() > 65535)
      return fail("secondary port is not a port number");
    s.port = static_cast<std::uint16_t>(port->as_int64());
  }
  return s;
}

Result<Settings> settingsFrom(const js::value* value) {
  Settings settings;
  // An absent or null settings member means defaults, not an error.
  if (value == nullptr || value->is_null()) return settings;
  if (!value->is_object()) return fail("replication settings are not a JSON object");
  const auto& object = value->get_object();
  auto catalog = json::textMember(object, "catalog_zone");
  if (!catalog) return std::unexpected(catalog.error());
  // An empty name leaves the built-in catalog zone in place.
  if (!catalog->empty()) settings.catalogZone = *catalog;
  // A null list counts as no addresses, but one entry of the wrong type rejects the settings.
  if (const auto* list = object.if_contains("primary_addresses"); list && !list->is_null()) {
    if (!list->is_array()) return fail("primary_addresses is not a list");
    for (const auto& item : list->get_array()) {
      if (!item.is_string()) return fail("primary_addresses holds a non-text entry");
      settings.primaryAddresses.emplace_back(item.get_string());
    }
  }
  return settings;
}

}  // namespace

std::string newSecondaryId() {
  unsigned char bytes[8];
  // Throws instead of returning a Result, so callers never get an id made from unfilled bytes.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  std::string id;
  // Two digits per byte with a leading zero, so byte 10 becomes "0a" and 8 bytes always give 16
  // digits.
  for (unsigned char b : bytes) id += fmt::format("{:02x}", b);
  return id;
}

std::string encodeStore(const Settings& settings, const std::vector<Secondary>& list) {
  // Builds a JSON array of strings from the address list, in the same order.
  js::array addresses(settings.primaryAddresses.begin(), settings.primaryAddresses.end());
  js::array secondaries;
  for (const auto& s : list) secondaries.push_back(toJson(s));
  js::object root{{"settings", js::object{{"catalog_zone", settings.catalogZone},
                                          {"primary_addresses", std::move(addresses)}}},
                  {"secondaries", std::move(secondaries)}};
  return json::serializeIndented(root);
}

// All or nothing: one bad secondary fails the whole decoding, so no caller goes on with a partial
// list that a later write would make permanent.
Result<std::pair<Settings, std::vector<Secondary>>> decodeStore(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) return fail("the replication file is not a JSON object");
  const auto& root = value->get_object();
  auto settings = settingsFrom(root.if_contains("settings"));
  if (!settings) return std::unexpected(settings.error());
  std::vector<Secondary> list;
  if (const auto* array = root.if_contains("secondaries"); array && !array->is_null()) {
    if (!array->is_array()) return fail("secondaries is not a list");
    for (const auto& item : array->get_array()) {
      auto secondary = secondaryFrom(item);
      if (!secondary) return std::unexpected(secondary.error());
      list.push_back(std::move(*secondary));
    }
  }
  return std::pair{std::move(*settings), std::move(list)};
}

Result<std::unique_ptr<Store>> Store::Open(std::filesystem::path path) {
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<Store> store(new Store(std::move(path)));
  bool notFound = false;
  auto text = sys::readFile(store->path_, &notFound);
  if (!text) {
    // Only a file that does not exist gives an empty store. Any other read error must fail, since
    // starting empty would let the next change replace the existing contents.
    if (notFound) return store;
    return failWrapped("reading " + store->path_.string(), text.error());
  }
  auto decoded = decodeStore(*text);
  if (!decoded) return failWrapped("reading " + store->path_.string(), decoded.error());
  // No lock is needed, as no other thread can have the store yet.
  store->settings_ = std::move(decoded->first);
  store->secondaries_ = std::move(decoded->second);
  return store;
}

Settings Store::settings() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so callers use it without the lock while later changes replace the member.
  return settings_;
}

std::vector<Secondary> Store::secondaries() const {
  std::lock_guard lock(mutex_);
  return secondaries_;
}

std::optional<Secondary> Store::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  for (const auto& s : secondaries_)
    if (s.id == id) return s;
  return std::nullopt;
}

// Takes the state as arguments so that callers can write a candidate before adopting it. They hold
// mutex_ during the call; locking it again here would deadlock.
Result<void> Store::write(const Settings& settings, const std::vector<Secondary>& list) const {
  if (auto made = sys::makeDirs(path_.parent_path(), 0755); !made) return made;
  return sys::writeFileAtomic(path_, encodeStore(settings, list), 0600);
}

Result<void> Store::saveSettings(Settings settings) {
  std::lock_guard lock(mutex_);
  // The file holds both parts, so the current secondaries are written along with the new settings.
  if (auto written = write(settings, secondaries_); !written) return written;
  settings_ = std::move(settings);
  return {};
}

Result<void> Store::add(Secondary secondary) {
  std::lock_guard lock(mutex_);
  // Compares exact text, and the port plays no part: a second entry at the same address conflicts
  // even with another port.
  for (const auto& s : secondaries_) {
    if (s.name == secondary.name)
      return fail(ErrorKind::Conflict, "a secondary named " + s.name + " exists already");
    if (s.address == secondary.address)
      return fail(ErrorKind::Conflict, "a secondary at " + s.address + " exists already");
  }
  // Works on a copy; if the write fails, the list in memory is still the one on disk.
  auto list = secondaries_;
  list.push_back(std::move(secondary));
  if (auto written = write(settings_, list); !written) return written;
  secondaries_ = std::move(list);
  return {};
}

Result<Secondary> Store::remove(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto list = secondaries_;
  auto at = std::ranges::find(list, id, &Secondary::id);
  if (at == list.end()) return fail(ErrorKind::NotFound, "secondary not found");
  // Copied before the erase, which invalidates the iterator; the caller gets the removed entry
  // back.
  Secondary gone = *at;
  list.erase(at);
  if (auto written = write(settings_, list); !written) return std::unexpected(written.error());
  secondaries_ = std::move(list);
  return gone;
}

}  // namespace quorvane::replication
