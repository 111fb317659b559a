#pragma once
// Which Linux family the host belongs to, and where BIND lives on it.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/host_paths.hpp"

namespace quorvane::bind {

struct Info {
  std::string Family;  // "rhel" or "debian"
  std::string BindConfPath;
  std::string BindMainConf;
  std::string BindCacheDir;
  std::string BindUser;
  std::vector<std::string> BindPackages;
  std::string PackageManager;
  std::string RFC1912Zones;  // empty where the service writes its own default zones
  std::string DNSCheckHost;
};

Info rhelProfile();
Info debianProfile();

// Once per process (std::call_once); later calls return the cached copy.
Info Detect(const HostPaths& paths);
// One detection from the given os-release file.
Info detect(const std::filesystem::path& osRelease);
// (ID, ID_LIKE), unquoted and lower-cased; both empty when the file cannot be read.
std::pair<std::string, std::string> readOSRelease(const std::filesystem::path& osRelease);
bool isRHEL(std::string_view id, std::string_view idLike);

}  // namespace quorvane::bind
