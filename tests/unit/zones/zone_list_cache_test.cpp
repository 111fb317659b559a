#include "zones/zone_list_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace {

namespace fs = std::filesystem;

class ZoneListCacheTest : public ::testing::Test {
 protected:
  fs::path addZone(const std::string& name) {
    fs::path file = *ZoneFilePath(mount.path(), name);
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "";
    return file;
  }
  // Every directory an hour old, so the kept list counts as settled.
  void ageDirectories() {
    timespec old[2] = {{.tv_sec = ::time(nullptr) - 3600, .tv_nsec = 0},
                       {.tv_sec = ::time(nullptr) - 3600, .tv_nsec = 0}};
    ::utimensat(AT_FDCWD, mount.path().c_str(), old, 0);
    for (const auto& entry : fs::recursive_directory_iterator(mount.path()))
      if (entry.is_directory()) ::utimensat(AT_FDCWD, entry.path().c_str(), old, 0);
  }
  std::vector<std::string> listed() {
    auto names = cache.names(mount.path());
    EXPECT_TRUE(names) << names.error().message;
    return names ? **names : std::vector<std::string>{};
  }

  testing::ScratchMount mount;
  ZoneListCache cache;
};

using Names = std::vector<std::string>;

TEST_F(ZoneListCacheTest, KeepsTheListWhileNoDirectoryChanges) {
  addZone("example.com");
  fs::path gone = addZone("example.net");
  ageDirectories();
  EXPECT_EQ(listed(), (Names{"example.com", "example.net"}));
  // A file removed by hand leaves the directory times alone: the list is
  // the one kept (the zone list page checks what it shows).
  fs::remove(gone);
  ageDirectories();
  EXPECT_EQ(listed(), (Names{"example.com", "example.net"}));
  cache.forget();
  EXPECT_EQ(listed(), (Names{"example.com"}));
}

TEST_F(ZoneListCacheTest, SeesZoneDirectoriesMadeOrRemovedOutside) {
  addZone("example.com");
  ageDirectories();
  EXPECT_EQ(listed(), (Names{"example.com"}));
  addZone("example.org");  // a new bucket
  EXPECT_EQ(listed(), (Names{"example.com", "example.org"}));
  ageDirectories();
  addZone("exa.net");  // the bucket of example.com
  EXPECT_EQ(listed(), (Names{"exa.net", "example.com", "example.org"}));
  ageDirectories();
  fs::remove_all(ZoneFilePath(mount.path(), "example.com")->parent_path());
  EXPECT_EQ(listed(), (Names{"exa.net", "example.org"}));
}

TEST_F(ZoneListCacheTest, AFreshlyChangedTreeIsScannedAgain) {
  addZone("example.com");
  EXPECT_EQ(listed(), (Names{"example.com"}));
  // Changed within the file-time grain of the scan: not trusted, so a file
  // added to an existing directory shows without a directory time change.
  fs::remove(*ZoneFilePath(mount.path(), "example.com"));
  EXPECT_EQ(listed(), Names{});
}

TEST_F(ZoneListCacheTest, AnotherMountPointIsScannedOnItsOwn) {
  addZone("example.com");
  ageDirectories();
  EXPECT_EQ(listed(), (Names{"example.com"}));
  testing::ScratchMount other;
  auto names = cache.names(other.path());
  ASSERT_TRUE(names);
  EXPECT_TRUE((*names)->empty());
}

}  // namespace
}  // namespace quorvane::zones
