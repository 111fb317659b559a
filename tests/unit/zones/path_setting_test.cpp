// The one rule for directory settings, on real directories, links and files.

#include "zones/path_setting.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/zones/zone_scratch.hpp"

namespace quorvane::zones {
namespace {

namespace fs = std::filesystem;

// Each refusal comes from the two-argument form of the check, which wants a directory that already
// exists. The table sets the answers apart: /etc is refused as itself, while /proc/self is refused
// for lying below /proc.
TEST(PathSetting, RefusesWhatNoSettingMayName) {
  testing::ScratchMount root;
  // The service directory sits inside the mount with "etc" above it and "certs" below it, so the
  // overlap rule is tried on the directory itself, on its parent and on its child.
  const fs::path service = root.path() / "etc/quorvane-dns-manager";
  fs::create_directories(service / "certs");
  fs::create_directories(root.path() / "real");
  fs::create_directories(root.path() / "linked-parent");
  fs::create_symlink(root.path() / "real", root.path() / "link");
  // The last component of this path is itself a link, so the answer must be the one about symbolic
  // links, although the target is the service's directory.
  fs::create_symlink(service, root.path() / "linked-parent/to-service");
  testing::writeText(root.path() / "file", "x");
  const std::string r = root.path().string();
  struct Case {
    std::string path;
    std::string error;  // a part of the message
  };
  // Two literals need their odd form. The length 6 keeps the NUL and the "al" after it, where a
  // plain literal would end at "/re" and only be missing. The split after \x01 stops the compiler
  // from reading the "a" as one more hex digit of the escape.
  const std::vector<Case> cases = {
      {"/", "is a system directory"},
      {"/etc", "is a system directory"},
      {"/var", "is a system directory"},
      {"/usr", "is a system directory"},
      {"/home", "is a system directory"},
      {"/proc/self", "lies in the system directory /proc"},
      {service.string(), "overlaps the service's own directory"},
      {(service / "certs").string(), "overlaps the service's own directory"},
      {(root.path() / "etc").string(), "overlaps the service's own directory"},
      {"relative/zones", "path must be absolute"},
      {r + "/real/../real", "normal form"},
      {r + "/./real", "normal form"},
      {r + "//real", "normal form"},
      {r + "/real/", "normal form"},
      {r + std::string("/re\0al", 6), "control characters"},
      {r + "/re\x01"
           "al",
       "control characters"},
      {r + "/re\"al", "quotes"},
      {r + "/link", "is not a directory (it is a symbolic link)"},
      {r + "/linked-parent/to-service", "(it is a symbolic link)"},
      {r + "/file", "is not a directory"},
      {r + "/missing", "does not exist"},
  };
  for (const auto& c : cases) {
    auto checked = checkPathSetting(c.path, service);
    // A passed check has no error to read, so the test stops at the first path that is wrongly
    // accepted.
    ASSERT_FALSE(checked) << c.path;
    EXPECT_EQ(checked.error().kind, ErrorKind::Invalid) << c.path;
    EXPECT_NE(checked.error().message.find(c.error), std::string::npos)
        << c.path << ": " << checked.error().message;
  }
}

TEST(PathSetting, AllowsDirectoriesBelowSystemOnesAndMissingOnesToBeCreated) {
  testing::ScratchMount root;
  const fs::path service = root.path() / "etc/quorvane-dns-manager";
  fs::create_directories(service);
  fs::create_directories(root.path() / "data/zones");
  fs::create_directories(root.path() / "bind");
  EXPECT_TRUE(checkPathSetting(root.path() / "data/zones", service));
  EXPECT_TRUE(checkPathSetting(root.path() / "bind", service));
  // The defaults and candidates: BIND's directory under /etc, storage under /var/lib.
  for (const char* path : {"/etc/bind", "/data/zones", "/var/lib/quorvane-dns-manager/zones",
                           "/etc/quorvane-dns-manager-zones"}) {
    // None of these need exist on the machine that runs the test, which is what MayBeCreated
    // allows for. The last one starts with the same text as the service's directory but is its
    // sibling, so overlap has to be judged by whole components and not by string prefix.
    EXPECT_TRUE(checkPathSetting(path, "/etc/quorvane-dns-manager", Presence::MayBeCreated))
        << path;
  }
  // A linked parent that leads into the service's directory is caught once resolved.
  fs::create_symlink(service, root.path() / "alias");
  // "inner" is a real directory, so the rule against a link as the last component does not catch
  // alias/inner; only the resolved path shows the overlap.
  fs::create_directories(service / "inner");
  auto through = checkPathSetting(root.path() / "alias/inner", service);
  ASSERT_FALSE(through);
  EXPECT_NE(through.error().message.find("resolves to"), std::string::npos)
      << through.error().message;
}

}  // namespace
}  // namespace quorvane::zones
