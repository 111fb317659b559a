#pragma once
// The append-only audit trail: one compact JSON line per change, read back
// newest first.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/time_format.hpp"

namespace quorvane::audit {

struct Entry {
  // Initialized members let callers name only the fields they fill.
  std::optional<Timestamp> timestamp{};  // empty: the zero time
  std::string user{};
  std::string ip{};
  std::string action{};
  std::string zone{};
  std::string recordName{};
  std::string recordType{};
  std::string detail{};

  friend bool operator==(const Entry&, const Entry&) = default;
};

class Logger {
 public:
  explicit Logger(std::filesystem::path path) : path_(std::move(path)) {}
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Appends one line; an entry that cannot be written is lost without a
  // word, so auditing never fails the request that caused it.
  void Log(Entry entry);

  // The last n entries (100 when n <= 0), newest first; lines that are not
  // entries are skipped. A missing file is an empty log.
  Result<std::vector<Entry>> Tail(int n);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::mutex mutex_;
  std::filesystem::path path_;
};

}  // namespace quorvane::audit
