#include <gtest/gtest.h>

#include "sys/process.hpp"
#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"
#include "zones/zones_conf.hpp"

namespace quorvane::zones {
namespace {

namespace fs = std::filesystem;

void touchZone(const fs::path& mount, std::string_view name) {
  testing::writeText(ZoneFilePath(mount, name).value(), "");
}

TEST(ScanZones, ListsZoneDirectoriesInByteOrderLevelByLevel) {
  testing::ScratchMount mount;
  // "ab" sorts before "ab-x" by level although "/" > "-" in whole paths;
  // upper case sorts before lower case in bytes, unlike most locales.
  for (auto name : {"ab-x", "ab", "b.org", "ab.net", "a.com"}) touchZone(mount.path(), name);
  testing::writeText(mount.path() / "B/a/B/B.zone", "");
  testing::writeText(mount.path() / "b/a/b/b.zone", "");
  testing::writeText(mount.path() / "b/a/b/second.zone", "");         // not a second zone
  testing::writeText(mount.path() / "g/a/g.org/other.zone", "");      // not its own file
  fs::create_directories(mount.path() / "c/a/c.org");                 // no zone file
  testing::writeText(mount.path() / "d/a/d.org/d.org.zone.tmp", "");  // stale temporary
  testing::writeText(mount.path() / "d/a/d.org/.d.org.zone.tmp-x1", "");
  testing::writeText(mount.path() / "ee/a/e.org/e.org.zone", "");  // two-character level
  testing::writeText(mount.path() / "f.zone", "");

  auto zones = ScanZones(mount.path());
  ASSERT_TRUE(zones) << zones.error().message;
  EXPECT_EQ(*zones, (std::vector<std::string>{"B", "a.com", "ab", "ab-x", "ab.net", "b", "b.org"}));
}

TEST(ScanZones, MountPointIsTakenLiterally) {
  testing::ScratchMount root;
  fs::path odd = root.path() / "z[o*ne?s";
  fs::path other = root.path() / "zones";
  touchZone(odd, "a.com");
  touchZone(other, "b.com");
  EXPECT_EQ(ScanZones(odd).value(), std::vector<std::string>{"a.com"});
  EXPECT_TRUE(ScanZones(root.path() / "missing").value().empty());
}

TEST(UpdateZonesConf, DeclaresEveryZoneWithDNSSECFromMetadata) {
  testing::ScratchMount mount;
  testing::writeText(mount.path() / "zones-meta.json",
                     R"({"example.com": {"dnssec": true}, "other.org": {"dnssec": false}})");
  std::vector<Zone> zones{{.Name = "example.com", .Type = "master"},
                          {.Name = "other.org", .Type = "master"},
                          {.Name = "bad\"name", .Type = "master"}};
  Timestamp at{SysNanos{std::chrono::seconds{1704110400} + std::chrono::milliseconds{250}},
               std::chrono::hours{1}};
  ASSERT_TRUE(UpdateZonesConf(mount.path(), zones, at));
  std::string m = mount.path().string();
  EXPECT_EQ(testing::readText(mount.path() / "zones.conf"),
            "// Quorvane DNS Manager - Zone Declarations\n"
            "// Auto-generated - do not edit manually\n"
            "// Updated: 2024-01-01T13:00:00+01:00\n\n"
            "zone \"example.com\" {\n"
            "    type master;\n"
            "    file \"" +
                m +
                "/e/x/example.com/example.com.zone\";\n"
                "    dnssec-policy \"default\";\n"
                "    inline-signing yes;\n"
                "};\n\n"
                "zone \"other.org\" {\n"
                "    type master;\n"
                "    file \"" +
                m +
                "/o/t/other.org/other.org.zone\";\n"
                "};\n\n");
}

TEST(UpdateZonesConf, CorruptMetadataMeansNoDNSSECAndEmptyListHasHeaderOnly) {
  testing::ScratchMount mount;
  testing::writeText(mount.path() / "zones-meta.json", "{not json");
  ASSERT_TRUE(UpdateZonesConf(mount.path(), {{.Name = "example.com", .Type = "master"}}));
  EXPECT_EQ(testing::readText(mount.path() / "zones.conf").find("dnssec"), std::string::npos);

  ASSERT_TRUE(UpdateZonesConf(mount.path(), {}));
  std::string text = testing::readText(mount.path() / "zones.conf");
  EXPECT_TRUE(text.starts_with("// Quorvane DNS Manager - Zone Declarations\n"));
  EXPECT_TRUE(text.ends_with("\n\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);

  EXPECT_FALSE(UpdateZonesConf("relative/zones", {}));
}

// named-checkconf loads the declarations and every zone file they name.
TEST(UpdateZonesConf, NamedCheckconfLoadsTheDeclaredZones) {
  testing::ScratchMount mount;
  std::vector<Zone> zones;
  for (auto name : {"example.com", "example.org"}) {
    Zone zone{.Name = name};
    ASSERT_TRUE(WriteZone(mount.path(), zone,
                          {{{.Name = "ns1", .Type = "A", .Value = "192.0.2.1", .TTL = 60}}}));
    zones.push_back({.Name = name, .Type = "master"});
  }
  ASSERT_TRUE(UpdateZonesConf(mount.path(), zones));
  testing::writeText(mount.path() / "named.conf",
                     "include \"" + (mount.path() / "zones.conf").string() + "\";\n");
  auto result = sys::run(
      sys::ProcessSpec{.argv = {"named-checkconf", "-z", (mount.path() / "named.conf").string()},
                       .capture = sys::Capture::Combined});
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_TRUE(result->ok()) << result->output;
}

}  // namespace
}  // namespace quorvane::zones
