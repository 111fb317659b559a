// What start-up clears after a kill: only the service's own leftovers.

#include "zones/storage_repair.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace {

namespace fs = std::filesystem;
using testing::ScratchMount;
using testing::writeText;

// The shape is a leading dot, a target name, ".tmp-" and exactly six letters or digits.
TEST(StorageRepair, TemporaryNamesAreRecognisedByTheirExactShape) {
  for (const char* name : {".zones.conf.tmp-a1B2c3", ".example.com.zone.tmp-XXXXXX"})
    EXPECT_TRUE(isAtomicWriteLeftover(name)) << name;
  // The near misses lack the dot, have five or seven characters at the end, hold a "!" there, or
  // have no target name before ".tmp-".
  for (const char* name :
       {"zones.conf.tmp-a1B2c3", ".zones.conf.tmp-a1B2c", ".zones.conf.tmp-a1B2c34",
        ".zones.conf.tmp-a1B2c!", ".tmp-a1B2c3", "notes.txt", ".hidden"})
    EXPECT_FALSE(isAtomicWriteLeftover(name)) << name;
}

TEST(StorageRepair, RemovesLeftoversAndEmptyZoneDirsOnly) {
  ScratchMount mount;
  auto kept = *ZonePath(mount.path(), "kept.test");
  // This zone has a directory but no file in it, so the directory itself counts as a leftover.
  auto empty = *ZoneDirPath(mount.path(), "empty.test");
  fs::create_directories(kept.dir);
  fs::create_directories(empty);
  writeText(kept.file, "zone data\n");
  writeText(kept.dir / ".kept.test.zone.tmp-Ab12Cd", "half");
  // The file lies in a zone's directory but lacks the temporary shape, so it has to survive the
  // clean-up next to it.
  writeText(kept.dir / "notes.txt", "the administrator's");
  writeText(mount.path() / ".zones.conf.tmp-Zz99yy", "half");
  writeText(mount.path() / "zones.conf", "");
  // Empty as well, but not where a zone's directory would be, so emptiness alone must not get it
  // removed.
  fs::create_directories(mount.path() / "other-empty-dir");

  auto removed = removeStorageLeftovers(mount.path());
  // Both lists are sorted because the order of removal is not part of the promise. The comparison
  // is exact: the e and m levels above empty.test must not be reported.
  std::ranges::sort(removed);
  std::vector<std::string> expected = {(kept.dir / ".kept.test.zone.tmp-Ab12Cd").string(),
                                       (mount.path() / ".zones.conf.tmp-Zz99yy").string(),
                                       empty.string()};
  std::ranges::sort(expected);
  EXPECT_EQ(removed, expected);
  EXPECT_TRUE(fs::exists(kept.file));
  EXPECT_TRUE(fs::exists(kept.dir / "notes.txt"));
  EXPECT_TRUE(fs::exists(mount.path() / "other-empty-dir"));
  EXPECT_FALSE(fs::exists(empty));
}

TEST(StorageRepair, FindsZoneFilesZonesConfDoesNotDeclare) {
  ScratchMount mount;
  for (const char* zone : {"declared.test", "undeclared.test"}) {
    auto where = *ZonePath(mount.path(), zone);
    fs::create_directories(where.dir);
    writeText(where.file, "x\n");
  }
  // "gone.test" is declared without a file. The search runs one way only, from files to
  // declarations, so it must not appear in the result.
  writeText(mount.path() / "zones.conf",
            "// header\nzone \"declared.test\" {\n    type master;\n};\n"
            "zone \"gone.test\" {\n    type master;\n};\n");
  auto missing = undeclaredZones(mount.path());
  ASSERT_TRUE(missing) << missing.error().message;
  EXPECT_EQ(*missing, std::vector<std::string>{"undeclared.test"});
}

}  // namespace
}  // namespace quorvane::zones
