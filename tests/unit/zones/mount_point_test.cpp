/*
 * Checks the choice, creation and validation of the directory that holds the zone files.
 * EnsureMountPoint may be run again on a directory already in use, so it must create what is
 * missing without replacing zones.conf. ValidateMountPoint is tested with one path per problem and
 * the exact message for each.
 */
#include <gtest/gtest.h>

#include "unit/zones/zone_scratch.hpp"
#include "zones/mount_point.hpp"

namespace quorvane::zones {
namespace {

namespace fs = std::filesystem;

TEST(MountPoint, EmptySettingMeansTheDefault) {
  EXPECT_EQ(mountPointOrDefault(""), "/data/zones");
  EXPECT_EQ(mountPointOrDefault("/srv/zones"), "/srv/zones");
}

TEST(EnsureMountPoint, CreatesTreeAndKeepsAnExistingZonesConf) {
  testing::ScratchMount root;
  fs::path mount = root.path() / "a/b/zones";
  ASSERT_TRUE(EnsureMountPoint(mount));
  EXPECT_EQ(testing::readText(mount / "zones.conf"),
            "// Quorvane DNS Manager - Zone Declarations\n// Auto-generated\n\n");
  // The mask limits the comparison to the owner, group and other permission bits.
  EXPECT_EQ(fs::status(mount).permissions() & fs::perms::all, fs::perms(0755) & fs::perms::all);

  // Different content shows that the second call leaves an existing file alone.
  testing::writeText(mount / "zones.conf", "zone \"kept\" {};\n");
  ASSERT_TRUE(EnsureMountPoint(mount));
  EXPECT_EQ(testing::readText(mount / "zones.conf"), "zone \"kept\" {};\n");

  testing::writeText(root.path() / "file", "x");
  auto overFile = EnsureMountPoint(root.path() / "file");
  ASSERT_FALSE(overFile);
  EXPECT_TRUE(overFile.error().message.starts_with("creating mount point "));
}

TEST(ValidateMountPoint, ReportsEachProblem) {
  testing::ScratchMount root;
  testing::writeText(root.path() / "file", "x");
  // A directory under the probe file's name makes opening it for writing fail even for root, who
  // would get past a read-only mode.
  fs::create_directories(root.path() / "probe" / ".writetest");  // the probe cannot be written
  struct Case {
    fs::path path;
    std::string error;  // empty when valid
  };
  std::string r = root.path().string();
  // A path below a regular file gives a stat error other than "missing", so it is reported as not
  // accessible. The three paths with forbidden characters were never created, yet they get the
  // character message, so that check comes before the one for existence.
  const Case cases[] = {
      {root.path(), ""},
      {root.path() / "missing", "path does not exist: " + r + "/missing"},
      {root.path() / "file", r + "/file is not a directory"},
      {root.path() / "file" / "below",
       "cannot access " + r + "/file/below: stat " + r + "/file/below: not a directory"},
      {root.path() / "probe",
       r + "/probe is not writable: open " + r + "/probe/.writetest: is a directory"},
      {"relative/zones", "path must be absolute: relative/zones"},
      {root.path() / "quo\"te", "path must not contain quotes, backslashes or control characters"},
      {root.path() / "back\\slash",
       "path must not contain quotes, backslashes or control characters"},
      {root.path() / "new\nline",
       "path must not contain quotes, backslashes or control characters"},
  };
  for (const auto& c : cases) {
    auto result = ValidateMountPoint(c.path);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.path;
    } else {
      ASSERT_FALSE(result) << c.path;
      EXPECT_EQ(result.error().message, c.error);
    }
  }
  // The successful check of the root must not leave its probe file behind.
  EXPECT_FALSE(fs::exists(root.path() / ".writetest"));
}

}  // namespace
}  // namespace quorvane::zones
