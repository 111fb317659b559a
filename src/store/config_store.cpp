/*
 * Turns key=value text into a sorted map and back, and answers lookups from that map unless the
 * environment overrides it. Open reads and parses the file once; later lookups go to the map
 * inside data_, and edits go through SetMany, which checks every entry and then hands data_ a
 * single change. data_ renders the edited copy with renderConfigText and writes it before readers
 * can see it. Parsing drops comments and lines without "=", so the first rewrite removes them from
 * the file.
 */
#include "store/config_store.hpp"

#include <cstdlib>

namespace quorvane::config {
namespace fs = std::filesystem;

namespace {

using Map = std::map<std::string, std::string, std::less<>>;

constexpr std::string_view kHeader =
    "# Quorvane DNS Manager Configuration\n"
    "# Managed by Quorvane DNS Manager - restart service after manual edits\n"
    "\n";

// The result points into the caller's text and must not outlive it. Because "\r" counts as blank,
// a file with CRLF line ends parses the same.
std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool isKnownKey(std::string_view key) {
  for (auto known : kKnownKeys) {
    if (known == key) return true;
  }
  return false;
}

// The file has no escaping: a line break would split the entry, and a key
// holding "=" would read back as a different key.
Result<void> checkWritable(std::string_view key, std::string_view value) {
  if (key.empty() || key.find_first_of("=\r\n") != std::string_view::npos) {
    return fail(ErrorKind::Invalid, "invalid configuration key \"" + std::string(key) + "\"");
  }
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    return fail(ErrorKind::Invalid,
                "configuration value for " + std::string(key) + " contains a line break");
  }
  return {};
}

std::string orDefault(std::string value, std::string_view fallback) {
  return value.empty() ? std::string(fallback) : value;
}

}  // namespace

Map parseConfigText(std::string_view text) {
  Map data;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    // With no line feed left, nl is npos and substr takes the rest, so an unterminated last line
    // still counts.
    std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Only the first "=" splits, so "A=b=c" stores "b=c" under "A". When a key appears twice, the
    // later line wins.
    data.insert_or_assign(std::string(trim(line.substr(0, eq))),
                          std::string(trim(line.substr(eq + 1))));
  }
  return data;
}

std::string renderConfigText(const Map& data) {
  std::string text(kHeader);
  auto line = [&text](std::string_view key, std::string_view value) {
    text.append(key).append("=").append(value).append("\n");
  };
  // Known keys come first in their listed order, and the rest follow in the map's sorted order, so
  // unknown settings survive a rewrite.
  for (auto key : kKnownKeys) {
    if (auto it = data.find(key); it != data.end()) line(key, it->second);
  }
  for (const auto& [key, value] : data) {
    if (!isKnownKey(key)) line(key, value);
  }
  return text;
}

Store::Store(store::FileSpec file, SSLConfig sslDefaults, Map data)
    : sslDefaults_(std::move(sslDefaults)),
      data_(std::move(file), renderConfigText, std::move(data)) {}

Result<std::unique_ptr<Store>> Store::Open(fs::path path, const HostPaths& paths) {
  if (path.empty()) path = paths.configFile();
  SSLConfig defaults{false, ":8085", paths.certFile().string(), paths.keyFile().string()};
  auto text = store::readStoreFile(path);
  if (!text) return std::unexpected(text.error());
  // The outer result has already been checked; an empty optional here means there is no file, and
  // the store starts with no entries.
  Map data = *text ? parseConfigText(**text) : Map();
  // The service directory is made even for a file kept elsewhere.
  store::FileSpec file{std::move(path), 0600, paths.serviceDir};
  return std::unique_ptr<Store>(new Store(std::move(file), std::move(defaults), std::move(data)));
}

std::string Store::Get(std::string_view key) const {
  const std::string name(key);
  // getenv needs a terminated string, hence the copy of the key. A variable set to "" counts as
  // unset and falls through to the map.
  if (const char* env = std::getenv(name.c_str()); env && *env) return env;
  return data_.read([key](const Map& data) {
    auto it = data.find(key);
    return it == data.end() ? std::string() : it->second;
  });
}

Result<void> Store::Set(std::string_view key, std::string_view value) {
  return SetMany({{std::string(key), std::string(value)}});
}

Result<void> Store::SetMany(const std::vector<std::pair<std::string, std::string>>& values) {
  // Every pair is checked before any is applied, so one bad entry refuses the whole list.
  for (const auto& [key, value] : values) {
    if (auto ok = checkWritable(key, value); !ok) return ok;
  }
  auto changed = data_.update([&values](Map& data) -> Result<void> {
    for (const auto& [key, value] : values) data.insert_or_assign(key, value);
    return {};
  });
  if (!changed) return failWrapped("writing config", changed.error());
  return {};
}

bool Store::HasAdminSetup() const {
  return !Get("ADMIN_USER").empty() && !Get("ADMIN_HASH").empty();
}

SSLConfig Store::GetSSLConfig() const {
  // Only the exact text "true" enables SSL; "1" or "TRUE" leaves it off.
  return SSLConfig{
      Get("SSL_ENABLED") == "true",
      orDefault(Get("SSL_LISTEN_ADDR"), sslDefaults_.listenAddr),
      orDefault(Get("CERT_PATH"), sslDefaults_.certPath),
      orDefault(Get("KEY_PATH"), sslDefaults_.keyPath),
  };
}

fs::path Store::Path() const {
  return data_.path();
}

}  // namespace quorvane::config
