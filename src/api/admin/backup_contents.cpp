/*
 * Chooses and prepares what a backup contains, as parts that pair a base directory with file
 * names. Zone data and BIND's configuration are archived in place: two directory walks collect
 * sorted names relative to "/" and skip links, key files and temporary files. Settings go another
 * way, because some hold secrets: a table pairs each file with a reader, and the reader's text is
 * written into a staging directory that becomes the part's base. That directory must stay in place
 * until the archive is made.
 */
#include "api/admin/backup_contents.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "observe/webhook.hpp"
#include "observe/webhook_json.hpp"
#include "store/config_store.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"

namespace quorvane::api {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 3> kSecretSuffixes = {".key", ".private", ".pem"};
constexpr std::array<std::string_view, 3> kSecretSettings = {"JWT_SECRET", "API_KEY", "ADMIN_HASH"};

bool isKeyFile(std::string_view name) {
  return std::ranges::any_of(kSecretSuffixes,
                             [name](std::string_view suffix) { return name.ends_with(suffix); });
}

// The atomic writer's temporary files: ".NAME.tmp-XXXXXX".
bool isTemporary(std::string_view name) {
  return name.starts_with('.') && name.find(".tmp-") != std::string_view::npos;
}

// Purely lexical, no link is resolved: "/data/./zones/a.zone" becomes "data/zones/a.zone", which
// fits a base of "/".
std::string relativeToRoot(const fs::path& path) {
  return path.lexically_normal().relative_path().string();
}

Error readError(const fs::path& dir, const std::error_code& ec) {
  return Error{"reading " + dir.string() + ": " + ec.message()};
}

// Parses the settings and renders them again, so the copy holds the parsed values and not the
// file's original text.
Result<std::string> strippedConfig(const fs::path& file) {
  auto text = sys::readFile(file);
  if (!text) return std::unexpected(text.error());
  auto values = config::parseConfigText(*text);
  for (std::string_view key : kSecretSettings) values.erase(std::string(key));
  return config::renderConfigText(values);
}

// A list that cannot be decoded fails the backup instead of being copied as it is, because a raw
// copy would still hold the secrets.
Result<std::string> strippedWebhooks(const fs::path& file) {
  auto text = sys::readFile(file);
  if (!text) return std::unexpected(text.error());
  auto list = webhooks::decodeList(*text);
  if (!list) return std::unexpected(list.error());
  for (auto& webhook : *list) {
    webhook.secret.clear();
    webhook.url = webhooks::maskedURL(webhook.url);
  }
  return webhooks::encodeList(*list);
}

Result<std::string> asStored(const fs::path& file) {
  return sys::readFile(file);
}

}  // namespace

Result<ArchivePart> zoneDataPart(const fs::path& mount) {
  ArchivePart part{.base = "/", .names = {}};
  std::error_code ec;
  fs::recursive_directory_iterator it(mount, ec);
  if (ec) return std::unexpected(readError(mount, ec));
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(readError(mount, ec));
    std::string name = it->path().filename().string();
    std::error_code typeError;
    // is_regular_file follows links, so a link to a file passes the first test and needs the
    // second. An entry whose type cannot be read counts as not regular and is skipped.
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    if (isKeyFile(name) || isTemporary(name)) continue;
    part.names.push_back(relativeToRoot(it->path()));
  }
  // A failed increment turns the iterator into the end iterator, which stops the loop before its
  // own check runs; the error is seen here.
  if (ec) return std::unexpected(readError(mount, ec));
  std::ranges::sort(part.names);
  return part;
}

Result<ArchivePart> bindConfPart(const fs::path& bindDir) {
  ArchivePart part{.base = "/", .names = {}};
  std::error_code ec;
  fs::directory_iterator it(bindDir, ec);
  if (ec) return std::unexpected(readError(bindDir, ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(readError(bindDir, ec));
    std::string name = it->path().filename().string();
    std::error_code typeError;
    if (!name.starts_with("named.conf") || isKeyFile(name) || isTemporary(name)) continue;
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    part.names.push_back(relativeToRoot(it->path()));
  }
  std::ranges::sort(part.names);
  return part;
}

Result<ArchivePart> stageSettings(const HostPaths& paths, const fs::path& configFile,
                                  const fs::path& stage) {
  using Reader = Result<std::string> (*)(const fs::path&);
  const std::array<std::pair<fs::path, Reader>, 5> settings = {{
      {configFile, strippedConfig},
      {paths.webhooksFile(), strippedWebhooks},
      {paths.securityFile(), asStored},
      {paths.bindOptionsFile(), asStored},
      {paths.templatesFile(), asStored},
  }};
  ArchivePart part{.base = stage, .names = {}};
  for (const auto& [file, read] : settings) {
    std::error_code ec;
    if (!fs::exists(file, ec)) continue;
    auto text = read(file);
    if (!text) return std::unexpected(wrap("backup of " + file.string(), text.error()));
    std::string name = relativeToRoot(file);
    // The name has to be relative here: joining an absolute path would replace stage and point the
    // copy at the live file.
    fs::path copy = stage / name;
    if (auto made = sys::makeDirs(copy.parent_path(), 0700); !made)
      return std::unexpected(made.error());
    if (auto written = sys::writeFileAtomic(copy, *text, 0600); !written)
      return std::unexpected(written.error());
    part.names.push_back(std::move(name));
  }
  return part;
}

}  // namespace quorvane::api
