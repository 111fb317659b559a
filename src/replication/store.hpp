#pragma once
// The replication settings and the list of secondaries, one JSON file of the
// service. Writes go to the file first and to memory after, so a failed
// write changes nothing in force.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "replication/model.hpp"

namespace quorvane::replication {

class Store {
 public:
  // A missing file is the defaults and no secondaries.
  static Result<std::unique_ptr<Store>> Open(std::filesystem::path path);

  Settings settings() const;
  std::vector<Secondary> secondaries() const;
  std::optional<Secondary> find(const std::string& id) const;

  Result<void> saveSettings(Settings settings);
  // Conflict when the name or the address is taken.
  Result<void> add(Secondary secondary);
  // NotFound when no such secondary.
  Result<Secondary> remove(const std::string& id);

 private:
  explicit Store(std::filesystem::path path) : path_(std::move(path)) {}
  Result<void> write(const Settings& settings, const std::vector<Secondary>& list) const;

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  Settings settings_;
  std::vector<Secondary> secondaries_;
};

// 16 lower-case hex digits from the system's cryptographic random source.
std::string newSecondaryId();

// The file's text and back (exposed for tests).
std::string encodeStore(const Settings& settings, const std::vector<Secondary>& list);
Result<std::pair<Settings, std::vector<Secondary>>> decodeStore(std::string_view text);

}  // namespace quorvane::replication
