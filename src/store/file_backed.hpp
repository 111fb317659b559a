#pragma once
// The one shape of every store the service keeps of its own: a value held in
// memory and mirrored to one file. A change is made on a copy, written, and
// put in force only once the file holds it, so a failed write changes
// nothing, in memory or on disk.

#include <sys/types.h>

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace quorvane::store {

// Where a store's file lives and how it is made.
struct FileSpec {
  std::filesystem::path path;
  mode_t mode = 0600;  // of a new file; a replaced file keeps its own
  // Created (0755) before every write; empty: the file's own directory.
  std::filesystem::path dir{};
};

// The file's text; nothing when it does not exist. Any other failure to read
// it is an error.
Result<std::optional<std::string>> readStoreFile(const std::filesystem::path& path);

// Creates the directory, then replaces the file whole through a rename. A
// failure is always an internal error: the caller asked for nothing missing.
Result<void> writeStoreFile(const FileSpec& file, std::string_view text);

// The stored value, `initial` when there is no file; a file that cannot be
// read or decoded is an internal error naming it. decode: Result<T>(std::string_view).
template <class T, class Decode>
Result<T> loadStoreFile(const std::filesystem::path& path, T initial, Decode&& decode) {
  auto text = readStoreFile(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return initial;
  Result<T> decoded = decode(std::string_view(**text));
  if (!decoded) {
    return std::unexpected(
        asKind(ErrorKind::Internal, wrap("decoding " + path.string(), decoded.error())));
  }
  return decoded;
}

template <class T>
class FileBacked {
 public:
  using Encode = std::function<std::string(const T&)>;

  FileBacked(FileSpec file, Encode encode, T initial)
      : file_(std::move(file)), encode_(std::move(encode)), value_(std::move(initial)) {}
  FileBacked(const FileBacked&) = delete;
  FileBacked& operator=(const FileBacked&) = delete;

  // read(const T&) under the shared lock; keep it short.
  template <class F>
  auto read(F&& reader) const {
    std::shared_lock lock(mutex_);
    return std::forward<F>(reader)(std::as_const(value_));
  }

  T copy() const {
    return read([](const T& value) { return value; });
  }

  // change(T&) edits a copy and returns a Result. An error from it, or from
  // writing the edited copy, leaves the store as it was; otherwise the copy
  // is put in force and change's result returned. Changes that arrive while
  // a write is under way go into the next write together, in arrival order,
  // so none is lost, a burst costs few writes, and the file ends with the
  // newest. change must not call update.
  template <class F>
  std::invoke_result_t<F&, T&> update(F&& change) {
    std::optional<std::invoke_result_t<F&, T&>> result;
    Pending pending{[&change, &result](T& value) {
      result.emplace(change(value));
      return result->has_value();
    }};
    commit(pending);
    if (pending.writeError) return std::unexpected(*pending.writeError);
    return std::move(*result);
  }

  const std::filesystem::path& path() const { return file_.path; }

 private:
  struct Pending {
    std::function<bool(T&)> apply;  // false: the change refused itself
    bool applied = false;
    std::optional<Error> writeError{};
    bool done = false;
  };

  // The first waiting caller writes for everyone queued before it; the
  // others wait for its outcome.
  void commit(Pending& mine) {
    std::unique_lock lock(queueMutex_);
    queue_.push_back(&mine);
    queueChanged_.wait(lock, [&] { return mine.done || !writing_; });
    if (mine.done) return;
    writing_ = true;
    std::vector<Pending*> batch = std::exchange(queue_, {});
    lock.unlock();
    std::optional<Error> failed = writeBatchGuarded(batch);
    lock.lock();
    for (Pending* p : batch) {
      if (p->applied) p->writeError = failed;
      p->done = true;
    }
    writing_ = false;
    queueChanged_.notify_all();
  }

  // Whatever happens, the callers waiting on this batch are released.
  std::optional<Error> writeBatchGuarded(const std::vector<Pending*>& batch) {
    try {
      return writeBatch(batch);
    } catch (const std::exception& e) {
      for (Pending* p : batch) p->applied = true;
      return Error{"changing " + file_.path.string() + ": " + e.what(), ErrorKind::Internal};
    }
  }

  std::optional<Error> writeBatch(const std::vector<Pending*>& batch) {
    // Only the writer changes value_, and there is one writer at a time.
    T next = value_;
    bool changed = false;
    for (Pending* p : batch) {
      // A refused change leaves no trace, even a partial edit.
      T trial = next;
      if (!p->apply(trial)) continue;
      next = std::move(trial);
      p->applied = changed = true;
    }
    if (!changed) return std::nullopt;
    if (auto written = writeStoreFile(file_, encode_(next)); !written) return written.error();
    std::unique_lock lock(mutex_);
    value_ = std::move(next);
    return std::nullopt;
  }

  const FileSpec file_;
  const Encode encode_;
  mutable std::shared_mutex mutex_;  // readers against the swap
  T value_;
  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::vector<Pending*> queue_;  // under queueMutex_
  bool writing_ = false;         // under queueMutex_
};

}  // namespace quorvane::store
