/*
 * Keeps numbered versions of a zone's text and checks when one is added, dropped or refused.
 * keepVersion is the way in: it reads the index, compares the text with the newest version, stores
 * it with its counts of added and removed records, and applies the bounds. loadHistory,
 * readVersionText and the files in the history directory then show what was stored. The order of
 * calls within a test matters, since each builds on the versions left by the ones before.
 */
#include "zones/zone_history.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace {

using testing::readText;
using testing::ScratchMount;
using testing::writeText;

constexpr std::string_view kZone = "example.com";

// A new serial makes the text differ while the records stay the same, which lets a test store many
// versions with no counted change.
std::string zoneText(int serial, std::string_view records = "") {
  return "$ORIGIN example.com.\n$TTL 300\n@ IN SOA ns1 hostmaster " + std::to_string(serial) +
         " 3600 900 604800 300\n@ IN NS ns1.example.net.\n" + std::string(records);
}

VersionStamp stamp(std::string action = "CREATE_RECORD") {
  return VersionStamp{.action = std::move(action), .user = "admin", .at = Timestamp::nowLocal()};
}

// Reduces a history to its version numbers, so one comparison shows which versions remain and in
// what order.
std::vector<std::uint64_t> numbers(const ZoneHistory& history) {
  std::vector<std::uint64_t> out;
  for (const auto& v : history.versions) out.push_back(v.version);
  return out;
}

TEST(ZoneHistory, KeepsEachNewTextOnceWithItsCounts) {
  ScratchMount mount;
  // The result has two layers: the outer one is false on an error, the inner one is empty when
  // nothing was kept. Both are checked before the version is read.
  auto first = keepVersion(mount.path(), kZone, zoneText(1), stamp("CREATE_ZONE"), {});
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->version, 1u);
  EXPECT_EQ((*first)->serial, "1");
  EXPECT_EQ((*first)->added, 2u);  // SOA and NS

  // The call itself succeeds; the empty inner value says that the text was already the newest
  // version.
  auto same = keepVersion(mount.path(), kZone, zoneText(1), stamp(), {});
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same) << "the newest version is not kept twice";

  auto second = keepVersion(mount.path(), kZone, zoneText(2, "www A 192.0.2.1\n"), stamp(), {});
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->version, 2u);
  EXPECT_EQ((*second)->added, 1u) << "a new serial alone is no change";
  EXPECT_EQ((*second)->removed, 0u);

  auto history = loadHistory(mount.path(), kZone);
  ASSERT_TRUE(history);
  EXPECT_EQ(numbers(*history), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(history->versions[1].user, "admin");
  EXPECT_EQ(history->versions[0].action, "CREATE_ZONE");
  EXPECT_EQ(*readVersionText(mount.path(), kZone, 1), zoneText(1));
  // Versions 1 and 2 exist, so 3 is a number not yet given out.
  EXPECT_EQ(readVersionText(mount.path(), kZone, 3).error().kind, ErrorKind::NotFound);
}

TEST(ZoneHistory, BoundsDropTheOldestAndNumbersAreNeverGivenTwice) {
  ScratchMount mount;
  // With room for three, storing five leaves 3, 4 and 5. The numbering goes on from the highest
  // one given, so the two dropped numbers are not filled again.
  HistoryBounds three{.maxVersions = 3};
  for (int i = 1; i <= 5; ++i) {
    auto kept = keepVersion(mount.path(), kZone, zoneText(i), stamp(), three);
    ASSERT_TRUE(kept && *kept) << i;
  }
  auto history = loadHistory(mount.path(), kZone);
  EXPECT_EQ(numbers(*history), (std::vector<std::uint64_t>{3, 4, 5}));
  auto dir = *historyDirPath(mount.path(), kZone);
  // Dropping a version removes its text file as well as its entry in the index.
  EXPECT_FALSE(std::filesystem::exists(dir / "v00000002.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "v00000005.txt"));

  // Bytes: room for two versions of this size.
  HistoryBounds bytes{.maxBytes = 2 * zoneText(9).size()};
  // The serials 5, 6 and 9 each have one digit, so these texts are equally long and exactly two
  // fit. Storing version 6 therefore pushes out 3 and 4.
  ASSERT_TRUE(keepVersion(mount.path(), kZone, zoneText(6), stamp(), bytes));
  EXPECT_EQ(numbers(*loadHistory(mount.path(), kZone)), (std::vector<std::uint64_t>{5, 6}));

  // Too large for the bound, or history off: nothing written, nothing dropped.
  HistoryBounds tiny{.maxBytes = 10};
  // The star takes off the error layer, so these lines check for a successful call that kept
  // nothing. A text that cannot fit must not empty the history to make room.
  EXPECT_FALSE(*keepVersion(mount.path(), kZone, zoneText(7), stamp(), tiny));
  EXPECT_FALSE(*keepVersion(mount.path(), kZone, zoneText(7), stamp(), {.maxVersions = 0}));
  EXPECT_EQ(numbers(*loadHistory(mount.path(), kZone)), (std::vector<std::uint64_t>{5, 6}));

  ASSERT_TRUE(removeHistory(mount.path(), kZone));
  EXPECT_TRUE(loadHistory(mount.path(), kZone)->versions.empty());
  auto fresh = keepVersion(mount.path(), kZone, zoneText(8), stamp(), {});
  EXPECT_EQ((*fresh)->version, 1u) << "a removed history starts again";
  EXPECT_EQ((*fresh)->added, 2u) << "counted against nothing, not a forgotten version";
}

TEST(ZoneHistory, TheIndexRoundTripsAndABrokenOneIsAnError) {
  // The next number is 9 although the last version is 7, so it has to be stored on its own.
  // Working it out from the versions present would give 8.
  ZoneHistory history{.next = 9, .versions = {}};
  history.versions.push_back(ZoneVersion{.version = 7,
                                         .serial = "2024010101",
                                         .at = Timestamp::nowUTC(),
                                         .user = "token:ci",
                                         .action = "REVERT_ZONE",
                                         .added = 2,
                                         .removed = 3,
                                         .bytes = 512});
  auto decoded = decodeHistory(encodeHistory(history));
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->next, 9u);
  ASSERT_EQ(decoded->versions.size(), 1u);
  const auto& v = decoded->versions[0];
  EXPECT_EQ(
      std::tie(v.version, v.serial, v.user, v.action, v.added, v.removed, v.bytes),
      std::tie(history.versions[0].version, history.versions[0].serial, history.versions[0].user,
               history.versions[0].action, history.versions[0].added, history.versions[0].removed,
               history.versions[0].bytes));
  // Times are compared by instant, so just the moment has to survive the encoding.
  EXPECT_EQ(v.at.instant, history.versions[0].at.instant);

  // A wrong top level, a negative next number, version 0, versions that are no list, and a text
  // that breaks off.
  for (std::string_view broken :
       {"[]", "{\"next\": -1}", "{\"versions\": [{\"version\": 0}]}", "{\"versions\": {}}", "{"})
    EXPECT_FALSE(decodeHistory(broken)) << broken;

  ScratchMount mount;
  // If an unreadable index were treated as an empty history, the next write would start again at
  // version 1 over the texts already there.
  writeText(*historyDirPath(mount.path(), kZone) / kHistoryIndexFile, "not json");
  EXPECT_FALSE(loadHistory(mount.path(), kZone));
  EXPECT_FALSE(keepVersion(mount.path(), kZone, zoneText(1), stamp(), {}))
      << "a history that cannot be read is not overwritten";
  EXPECT_EQ(readText(*historyDirPath(mount.path(), kZone) / kHistoryIndexFile), "not json");
}

TEST(ZoneHistory, LivesInTheZoneDirectoryUnderNoZoneFileName) {
  ScratchMount mount;
  ASSERT_TRUE(keepVersion(mount.path(), kZone, zoneText(1), stamp(), {}));
  auto dir = *historyDirPath(mount.path(), kZone);
  EXPECT_EQ(dir.parent_path(), *ZoneDirPath(mount.path(), kZone));
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(kZoneFileSuffix))
        << entry.path() << " would be taken for a zone file by an import scan";
  // A name that is no zone name gives an error instead of a path outside the zones.
  EXPECT_FALSE(historyDirPath(mount.path(), "../x"));
}

}  // namespace
}  // namespace quorvane::zones
