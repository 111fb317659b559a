#include "replication/catalog_zone.hpp"

#include <gtest/gtest.h>

#include <set>

#include "scratch.hpp"
#include "zones/zone_import.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::replication {
namespace {

TEST(CatalogZone, RendersTheVersionTwoSchema) {
  // RFC 9432's example catalog holds example.com and example.net; ours
  // differs only in the member labels, which are ours to choose.
  std::string text = renderCatalogZone("catalog.invalid", {"example.net", "example.com"}, "1");
  EXPECT_EQ(text,
            "; Catalog zone catalog.invalid\n"
            "; Managed by Quorvane DNS Manager - do not edit manually\n"
            "$TTL 0\n"
            "$ORIGIN catalog.invalid.\n\n"
            "@ IN SOA invalid. invalid. (\n"
            "    1 ; serial\n"
            "    3600       ; refresh\n"
            "    600        ; retry\n"
            "    2147483646 ; expire\n"
            "    0 )        ; minimum TTL\n\n"
            "@ IN NS invalid.\n"
            "version IN TXT \"2\"\n" +
                memberLabel("example.com") + ".zones IN PTR example.com.\n" +
                memberLabel("example.net") + ".zones IN PTR example.net.\n");
}

TEST(CatalogZone, LabelsAreStableAndDistinct) {
  EXPECT_EQ(memberLabel("example.com"), memberLabel("example.com"));
  EXPECT_EQ(memberLabel("example.com").size(), 16u);
  std::set<std::string> labels;
  for (int i = 0; i < 1000; ++i) labels.insert(memberLabel("zone" + std::to_string(i) + ".test"));
  EXPECT_EQ(labels.size(), 1000u);
}

TEST(CatalogZone, DuplicateMembersAreWrittenOnce) {
  std::string text = renderCatalogZone("catalog.invalid", {"a.test", "a.test"}, "1");
  EXPECT_EQ(text.find("PTR a.test."), text.rfind("PTR a.test."));
}

TEST(CatalogZone, SerialRisesOnlyWhenMembersChange) {
  testing::ScratchDir dir;
  auto file = catalogFile(dir.path());
  struct Step {
    std::vector<std::string> members;
    bool rewritten;
  };
  const Step steps[] = {
      {{}, true},                // no file yet
      {{}, false},               // nothing changed
      {{"example.com"}, true},   // a zone added
      {{"example.com"}, false},  //
      {{"example.com", "b.test"}, true},
      {{"b.test"}, true},  // a zone removed
  };
  std::string serial;
  for (const auto& step : steps) {
    auto written = updateCatalogZone(file, "catalog.quorvane.invalid", step.members);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, step.rewritten);
    std::string now = zones::ParseCurrentSerial(file);
    if (step.rewritten) {
      EXPECT_GT(std::stoull(now), serial.empty() ? 0 : std::stoull(serial));
    } else {
      EXPECT_EQ(now, serial);
    }
    serial = now;
  }
  std::string text = testing::readText(file);
  EXPECT_NE(text.find("PTR b.test."), std::string::npos);
  EXPECT_EQ(text.find("example.com"), std::string::npos);
}

TEST(CatalogZone, SerialsFollowTheClockAndNeverFall) {
  struct Case {
    std::string current;
    std::int64_t now;
    std::string next;
  };
  const Case cases[] = {
      {"", 1700000000, "1700000000"},
      {"5", 1700000000, "1700000000"},
      {"1700000000", 1700000000, "1700000001"},
      {"1700000005", 1700000001, "1700000006"},  // several changes in one second
      {"2026121605", 1700000000, "2026121606"},  // a higher serial from elsewhere stays below
      {"junk", 1700000000, "1700000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(nextCatalogSerial(c.current, c.now), c.next) << c.current;
}

TEST(CatalogZone, ARenamedCatalogIsWrittenAnew) {
  testing::ScratchDir dir;
  auto file = catalogFile(dir.path());
  ASSERT_TRUE(updateCatalogZone(file, "one.invalid", {"a.test"}));
  auto renamed = updateCatalogZone(file, "two.invalid", {"a.test"});
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(*renamed);
  EXPECT_NE(testing::readText(file).find("$ORIGIN two.invalid."), std::string::npos);
}

TEST(CatalogZone, ARejectedCatalogLeavesTheFileAlone) {
  testing::ScratchDir dir;
  auto file = catalogFile(dir.path());
  ASSERT_TRUE(updateCatalogZone(file, "catalog.invalid", {"a.test"}));
  std::string before = testing::readText(file);
  // A member name named-checkzone refuses as a PTR target.
  auto refused = updateCatalogZone(file, "catalog.invalid", {"a..test"});
  EXPECT_FALSE(refused);
  EXPECT_EQ(testing::readText(file), before);
}

}  // namespace
}  // namespace quorvane::replication

namespace quorvane::replication {
namespace {

// An import scan of the storage itself finds the zones, never the catalog.
TEST(CatalogZone, AnImportScanOfTheStorageSkipsTheCatalog) {
  testing::ScratchDir mount;
  ASSERT_TRUE(updateCatalogZone(catalogFile(mount.path()), "catalog.quorvane.invalid", {"a.test"}));
  testing::writeText(mount.path() / "elsewhere" / "b.test.zone",
                     "$TTL 300\n@ IN SOA ns1.example.net. h.example.net. 1 3600 900 604800 300\n"
                     "@ IN NS ns1.example.net.\n");
  auto scanned = zones::Scan(mount.path(), mount.path());
  ASSERT_TRUE(scanned) << scanned.error().message;
  ASSERT_EQ(scanned->zones.size(), 1u);
  EXPECT_EQ(scanned->zones[0].name, "b.test");
  // Scanned as another storage's, the file is no catalog of ours.
  testing::ScratchDir other;
  auto foreign = zones::Scan(mount.path(), other.path());
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->zones.size(), 2u);
}

}  // namespace
}  // namespace quorvane::replication
