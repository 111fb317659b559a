#pragma once
// bind-options.json and the named.conf.options rendered from it. Whole
// updates (write, check, revert or save, reload) are serialised by the
// caller holding lockUpdates().

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "bind/bind_options.hpp"
#include "core/error.hpp"

namespace quorvane::bind {

class OptionsStore {
 public:
  // cacheDir: BIND's working directory written as `directory`.
  OptionsStore(std::filesystem::path path, std::string cacheDir);

  // No file: the defaults. An unreadable or broken file: the defaults and
  // the error.
  std::pair<BindOptions, std::optional<Error>> Load() const;
  // Replaces the file atomically (0644, directory created 0755).
  Result<void> Save(const BindOptions& options) const;
  // The managed options for cacheDir into confDir/named.conf.options, every
  // other statement of the file kept (MergeOptionsFile).
  Result<void> WriteOptionsFile(const std::filesystem::path& confDir,
                                const BindOptions& options) const;

  [[nodiscard]] std::unique_lock<std::mutex> lockUpdates() { return std::unique_lock(updates_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string cacheDir_;
  std::mutex updates_;
};

inline constexpr std::string_view kOptionsFileName = "named.conf.options";

}  // namespace quorvane::bind
