#include "bind/options_store.hpp"

#include "bind/bind_options_json.hpp"
#include "core/json.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::bind {

OptionsStore::OptionsStore(std::filesystem::path path, std::string cacheDir)
    : path_(std::move(path)),
      cacheDir_(cacheDir.empty() ? "/var/cache/bind" : std::move(cacheDir)) {}

std::pair<BindOptions, std::optional<Error>> OptionsStore::Load() const {
  bool missing = false;
  auto text = sys::readFile(path_, &missing);
  if (!text) {
    if (missing) return {BindOptions{}, std::nullopt};
    return {BindOptions{}, text.error()};
  }
  auto value = json::parse(*text);
  if (!value) return {BindOptions{}, value.error()};
  auto options = optionsFromJson(*value);
  if (!options) return {BindOptions{}, options.error()};
  return {std::move(*options), std::nullopt};
}

Result<void> OptionsStore::Save(const BindOptions& options) const {
  if (auto made = sys::makeDirs(path_.parent_path(), 0755); !made) return made;
  return sys::writeFileAtomic(path_, json::serializeIndented(toJson(options)), 0644);
}

Result<void> OptionsStore::WriteOptionsFile(const std::filesystem::path& confDir,
                                            const BindOptions& options) const {
  // Replaced through a rename, so a running named never reads half a file.
  return sys::writeFileAtomic(confDir / kOptionsFileName, GenerateOptions(cacheDir_, options),
                              0644);
}

}  // namespace quorvane::bind
