/*
 * Keeps BindOptions in two forms: the JSON store that Load and Save use, and the options file for
 * BIND that WriteOptionsFile renders. Both are written whole, and failures come back as values.
 * None of the three methods takes updates_ itself.
 */
#include "bind/options_store.hpp"

#include "bind/bind_options_json.hpp"
#include "bind/options_file.hpp"
#include "core/json.hpp"
#include "store/file_backed.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::bind {

OptionsStore::OptionsStore(std::filesystem::path path, std::string cacheDir)
    : path_(std::move(path)),
      cacheDir_(cacheDir.empty() ? "/var/cache/bind" : std::move(cacheDir)) {}

std::pair<BindOptions, std::optional<Error>> OptionsStore::Load() const {
  auto options = store::loadStoreFile(path_, BindOptions{}, [](std::string_view text) {
    auto value = json::parse(text);
    return value ? optionsFromJson(*value) : std::unexpected(value.error());
  });
  // A caller must look at the error before it saves: the defaults returned here would otherwise
  // replace whatever the file still holds.
  if (!options) return {BindOptions{}, options.error()};
  return {std::move(*options), std::nullopt};
}

Result<void> OptionsStore::Save(const BindOptions& options) const {
  return store::writeStoreFile({path_, 0644}, json::serializeIndented(toJson(options)));
}

Result<void> OptionsStore::WriteOptionsFile(const std::filesystem::path& confDir,
                                            const BindOptions& options) const {
  auto path = confDir / kOptionsFileName;
  std::string text;
  // Separates an absent file, which is generated from scratch, from one that exists but cannot be
  // read, which ends in an error so that its statements are not overwritten.
  bool notFound = false;
  if (auto existing = sys::readFile(path, &notFound)) {
    auto merged = MergeOptionsFile(*existing, cacheDir_, options);
    // BIND could not read the file either: it stays for its administrator.
    if (!merged)
      return std::unexpected(
          asKind(ErrorKind::Conflict, wrap(path.string() + " kept as it is", merged.error())));
    text = std::move(*merged);
  } else if (notFound) {
    text = GenerateOptions(cacheDir_, options);
  } else {
    return std::unexpected(existing.error());
  }
  // Replaced through a rename, so a running named never reads half a file.
  return sys::writeFileAtomic(path, text, 0644);
}

}  // namespace quorvane::bind
