/*
 * Checks the per-zone DNSSEC flags kept in zones-meta.json: their exact bytes on disk, how absent
 * or odd content is read, and what the setters do to other entries. Each test writes through the
 * public functions or plants a file by hand, then compares the loaded map or the raw text. The
 * file is the only state the calls share, so the concurrent test relies on a whole read, change
 * and write not being interleaved with another.
 */
#include "zones/metadata.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "unit/zones/zone_scratch.hpp"

namespace quorvane::zones {
namespace {

using testing::readText;
using testing::ScratchMount;
using testing::writeText;

// googletest builds a new fixture for each test, so each starts with its own scratch directory and
// no metadata file.
class MetadataTest : public ::testing::Test {
 protected:
  ScratchMount mount;
  std::filesystem::path file() const { return mount.path() / "zones-meta.json"; }
};

TEST_F(MetadataTest, SavesSortedTwoSpaceJsonWithoutTrailingLineFeed) {
  // The zones are given out of order so that the sorting is visible in the output.
  ZonesMeta meta{{"example.net", {false}}, {"example.com", {true}}, {"Zeta.org", {true}}};
  ASSERT_TRUE(SaveMeta(mount.path(), meta));
  // Byte order puts upper-case letters before lower-case ones.
  EXPECT_EQ(readText(file()),
            "{\n"
            "  \"Zeta.org\": {\n"
            "    \"dnssec\": true\n"
            "  },\n"
            "  \"example.com\": {\n"
            "    \"dnssec\": true\n"
            "  },\n"
            "  \"example.net\": {\n"
            "    \"dnssec\": false\n"
            "  }\n"
            "}");
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(LoadMeta(mount.path()).value(), meta);
}

TEST_F(MetadataTest, EmptyMapIsWrittenAsEmptyObject) {
  ASSERT_TRUE(SaveMeta(mount.path(), {}));
  EXPECT_EQ(readText(file()), "{}");
}

TEST_F(MetadataTest, MissingFileAndNullAreEmpty) {
  // A file that does not exist yet is a successful empty load, not an error, so a first write can
  // start from it.
  EXPECT_TRUE(LoadMeta(mount.path()).value().empty());
  writeText(file(), "null");
  EXPECT_TRUE(LoadMeta(mount.path()).value().empty());
}

TEST_F(MetadataTest, SetAndRemoveKeepOtherZones) {
  ASSERT_TRUE(SetDNSSEC(mount.path(), "example.com", true));
  ASSERT_TRUE(SetDNSSEC(mount.path(), "example.net", true));
  EXPECT_TRUE(IsDNSSECEnabled(mount.path(), "example.com"));
  // Switching the flag off keeps the entry with the value false; only RemoveZoneMeta takes it out
  // of the map.
  ASSERT_TRUE(SetDNSSEC(mount.path(), "example.com", false));
  EXPECT_FALSE(IsDNSSECEnabled(mount.path(), "example.com"));
  ASSERT_TRUE(RemoveZoneMeta(mount.path(), "example.com"));
  EXPECT_EQ(LoadMeta(mount.path()).value(), (ZonesMeta{{"example.net", {true}}}));
  // A zone with no entry reads as off.
  EXPECT_FALSE(IsDNSSECEnabled(mount.path(), "unknown.org"));
}

TEST_F(MetadataTest, RemovingAMissingEntryRewritesTheSameBytes) {
  ASSERT_TRUE(SetDNSSEC(mount.path(), "example.com", true));
  std::string before = readText(file());
  ASSERT_TRUE(RemoveZoneMeta(mount.path(), "nothing.org"));
  EXPECT_EQ(readText(file()), before);
}

TEST_F(MetadataTest, EntriesWithoutFlagAreOffAndUnknownMembersIgnored) {
  // An empty object and null both give an entry whose flag is off; the entry itself is not
  // dropped.
  writeText(file(), R"({"a.com": {}, "b.com": null, "c.com": {"dnssec": true, "note": 1}})");
  EXPECT_EQ(LoadMeta(mount.path()).value(),
            (ZonesMeta{{"a.com", {false}}, {"b.com", {false}}, {"c.com", {true}}}));
}

TEST_F(MetadataTest, CorruptFileFailsWritersWithoutTouchingIt) {
  // The four texts are broken syntax, a wrong top-level type, a flag that is not a boolean and an
  // entry that is not an object.
  for (std::string corrupt :
       {"{not json", "[]", R"({"a.com": {"dnssec": "yes"}})", R"({"a.com": true})"}) {
    SCOPED_TRACE(corrupt);
    writeText(file(), corrupt);
    EXPECT_FALSE(LoadMeta(mount.path()).has_value());
    // A setter must fail here. Treating unreadable content as an empty map and saving it would
    // wipe the other zones' flags.
    EXPECT_FALSE(SetDNSSEC(mount.path(), "a.com", true).has_value());
    EXPECT_FALSE(RemoveZoneMeta(mount.path(), "a.com").has_value());
    // This query returns a plain yes or no, so a load error shows as off.
    EXPECT_FALSE(IsDNSSECEnabled(mount.path(), "a.com"));
    EXPECT_EQ(readText(file()), corrupt);
  }
}

TEST_F(MetadataTest, ReadErrorOtherThanMissingIsReported) {
  std::filesystem::create_directory(file());  // a directory cannot be read as a file
  EXPECT_FALSE(LoadMeta(mount.path()).has_value());
}

TEST_F(MetadataTest, ConcurrentSettersLoseNoEntry) {
  constexpr int kThreads = 8;
  constexpr int kZonesEach = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads are still running.
    threads.emplace_back([&, t] {
      for (int z = 0; z < kZonesEach; ++z) {
        std::string zone = "z" + std::to_string(t) + "-" + std::to_string(z) + ".example";
        EXPECT_TRUE(SetDNSSEC(mount.path(), zone, true));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto meta = LoadMeta(mount.path()).value();
  // Each thread sets its own 5 zones, so 8 * 5 = 40 entries must remain. An update based on a
  // stale read would overwrite another thread's entry and lower the count.
  EXPECT_EQ(meta.size(), size_t{kThreads * kZonesEach});
}

}  // namespace
}  // namespace quorvane::zones
