#include "bind/options_store.hpp"

#include "bind/bind_options_json.hpp"
#include "core/json.hpp"
#include "store/file_backed.hpp"
#include "sys/atomic_file.hpp"

namespace quorvane::bind {

OptionsStore::OptionsStore(std::filesystem::path path, std::string cacheDir)
    : path_(std::move(path)),
      cacheDir_(cacheDir.empty() ? "/var/cache/bind" : std::move(cacheDir)) {}

std::pair<BindOptions, std::optional<Error>> OptionsStore::Load() const {
  auto options = store::loadStoreFile(path_, BindOptions{}, [](std::string_view text) {
    auto value = json::parse(text);
    return value ? optionsFromJson(*value) : std::unexpected(value.error());
  });
  if (!options) return {BindOptions{}, options.error()};
  return {std::move(*options), std::nullopt};
}

Result<void> OptionsStore::Save(const BindOptions& options) const {
  return store::writeStoreFile({path_, 0644}, json::serializeIndented(toJson(options)));
}

Result<void> OptionsStore::WriteOptionsFile(const std::filesystem::path& confDir,
                                            const BindOptions& options) const {
  // Replaced through a rename, so a running named never reads half a file.
  return sys::writeFileAtomic(confDir / kOptionsFileName, GenerateOptions(cacheDir_, options),
                              0644);
}

}  // namespace quorvane::bind
