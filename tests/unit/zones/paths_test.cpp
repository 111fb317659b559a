/*
 * Checks how a zone name becomes a place on disk and when a zone counts as present. The name is
 * lowercased, loses its trailing dot and goes below two one-character levels, with the file named
 * after its directory. ZoneExists takes the same root and name, so a name that yields no path must
 * also yield no zone.
 */
#include <gtest/gtest.h>

#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace {

TEST(ZonePath, SpreadsZonesOverTwoLevels) {
  struct Case {
    const char* zone;
    const char* dir;
  };
  // The levels are the first two characters, so "example.com" goes under e/x. Where the second is
  // a dot or absent, "a" takes its place: "x.org" and "x" both go under x/a.
  const Case cases[] = {
      {"example.com", "/data/zones/e/x/example.com"},
      {"Example.COM.", "/data/zones/e/x/example.com"},
      {"x.org", "/data/zones/x/a/x.org"},
      {"1-2.net", "/data/zones/1/-/1-2.net"},
      {"x", "/data/zones/x/a/x"},
      {".hidden", "/data/zones/./h/.hidden"},
  };
  for (const auto& c : cases) {
    auto location = ZonePath("/data/zones", c.zone);
    ASSERT_TRUE(location) << c.zone;
    EXPECT_EQ(location->dir, c.dir) << c.zone;
    std::string name = location->dir.filename().string();
    EXPECT_EQ(location->file, location->dir / (name + ".zone")) << c.zone;
  }
  EXPECT_EQ(ZonesConfPath("/data/zones"), "/data/zones/zones.conf");
}

TEST(ZonePath, NamesThatCouldLeaveTheTreeNameNoZone) {
  testing::ScratchMount mount;
  // Something outside the tree that a bad name might reach.
  testing::writeText(mount.path() / "etc" / "etc.zone", "x");
  const char* bad[] = {"../../etc", "a/b.com", "a\\b.com", "..", "...", ".", "", "a/../../etc"};
  for (const char* name : bad) {
    EXPECT_FALSE(ZonePath(mount.path() / "m", name)) << name;
    EXPECT_FALSE(ZoneExists(mount.path() / "m", name)) << name;
  }
  // The explicit length keeps the NUL inside the view; without it the name would be just "a".
  EXPECT_FALSE(isStorableZoneName(std::string_view("a\0b", 3)));
}

TEST(ZoneExists, NeedsTheZoneFileNotJustTheDirectory) {
  testing::ScratchMount mount;
  auto location = ZonePath(mount.path(), "example.com").value();
  std::filesystem::create_directories(location.dir);
  EXPECT_FALSE(ZoneExists(mount.path(), "example.com"));
  // An empty file is enough: existence counts, not content.
  testing::writeText(location.file, "");
  EXPECT_TRUE(ZoneExists(mount.path(), "EXAMPLE.com."));
}

}  // namespace
}  // namespace quorvane::zones
