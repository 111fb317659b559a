#pragma once
// The service's key=value settings file (config.env): loaded once at start,
// read from memory, any key overridable by an environment variable of the
// same name, rewritten whole on every change before the change takes effect.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/host_paths.hpp"
#include "store/file_backed.hpp"

namespace quorvane::config {

struct SSLConfig {
  bool enabled = false;
  std::string listenAddr, certPath, keyPath;
};

// Known keys, in the order the file lists them.
inline constexpr std::string_view kKnownKeys[] = {
    "LISTEN_ADDR",     "API_KEY",      "JWT_SECRET",  "ADMIN_USER",     "ADMIN_HASH",
    "BIND_CONF_PATH",  "BIND_SERVICE", "MOUNT_POINT", "SETUP_COMPLETE", "SSL_ENABLED",
    "SSL_LISTEN_ADDR", "CERT_PATH",    "KEY_PATH"};

class Store {
 public:
  // path empty = paths.configFile(). A missing file is no error; any other read error is.
  static Result<std::unique_ptr<Store>> Open(std::filesystem::path path, const HostPaths& paths);

  // Environment (non-empty) > file map > "".
  std::string Get(std::string_view key) const;
  // A key or value the file cannot hold (line break; "=" or nothing in a key)
  // is refused, and so is a change the file could not take: either way
  // nothing changes.
  Result<void> Set(std::string_view key, std::string_view value);
  Result<void> SetMany(const std::vector<std::pair<std::string, std::string>>& values);
  bool HasAdminSetup() const;
  SSLConfig GetSSLConfig() const;
  std::filesystem::path Path() const;

 private:
  using Map = std::map<std::string, std::string, std::less<>>;

  Store(store::FileSpec file, SSLConfig sslDefaults, Map data);

  const SSLConfig sslDefaults_;
  store::FileBacked<Map> data_;
};

// Parses config.env text; exposed for tests.
std::map<std::string, std::string, std::less<>> parseConfigText(std::string_view text);
// Renders config.env text from a map; exposed for tests.
std::string renderConfigText(const std::map<std::string, std::string, std::less<>>& data);

}  // namespace quorvane::config
