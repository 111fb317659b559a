#pragma once
// The one shape of every store the service keeps of its own: a value held in
// memory and mirrored to one file. A change is made on a copy, written, and
// put in force only once the file holds it, so a failed write changes
// nothing, in memory or on disk.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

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
  // is put in force and change's result returned. Changes run one at a time
  // from copy to swap, so none is lost and the file ends with the newest.
  template <class F>
  std::invoke_result_t<F&, T&> update(F&& change) {
    std::lock_guard serialized(updates_);
    // Only an update changes value_, and updates hold updates_.
    T next = value_;
    auto result = change(next);
    if (!result) return result;
    if (auto written = writeStoreFile(file_, encode_(next)); !written) {
      return std::unexpected(written.error());
    }
    std::unique_lock lock(mutex_);
    value_ = std::move(next);
    return result;
  }

  const std::filesystem::path& path() const { return file_.path; }

 private:
  const FileSpec file_;
  const Encode encode_;
  mutable std::shared_mutex mutex_;  // readers against the swap
  T value_;
  std::mutex updates_;
};

}  // namespace quorvane::store
