#pragma once
// The append-only audit trail: one compact JSON line per change, read back
// newest first.

#include <cstddef>
#include <cstdint>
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

// Every text of an entry is capped (the user name tighter), so one request
// cannot write megabytes into the trail.
inline constexpr std::size_t kMaxUserBytes = 256;
inline constexpr std::size_t kMaxFieldBytes = 4096;

// The file is rotated by size: audit.log becomes audit.log.1, the older
// copies move up one, and the oldest beyond keptCopies goes.
struct Rotation {
  std::uintmax_t maxBytes = 10u << 20;
  int keptCopies = 5;
};

// How appends have fared since start: entries lost and why the last one was.
struct WriteHealth {
  std::uint64_t failures = 0;
  std::string lastError;  // empty until a write fails
  std::optional<Timestamp> lastFailure;
};

class Logger {
 public:
  explicit Logger(std::filesystem::path path, Rotation rotation = {})
      : path_(std::move(path)), rotation_(rotation) {}
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Appends one line. Auditing never fails the request that caused it: an
  // entry that cannot be written is counted in health() and the first
  // failure after a good write is reported on standard error.
  void Log(Entry entry);

  WriteHealth health() const;

  // The last n entries (100 when n <= 0), newest first, read across the
  // current file and then its rotated copies; lines that are not entries (or
  // too long to be) are skipped. A missing file is an empty log.
  Result<std::vector<Entry>> Tail(int n);

  const std::filesystem::path& path() const { return path_; }

 private:
  void rotateIfFull(std::uintmax_t size, std::size_t adding);
  Result<void> append(const std::string& line);
  void noteFailure(const Error& error);
  std::filesystem::path copyPath(int index) const;

  mutable std::mutex mutex_;
  std::filesystem::path path_;
  WriteHealth health_;
  bool lastWriteFailed_ = false;
  Rotation rotation_;
};

}  // namespace quorvane::audit
