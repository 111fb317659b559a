/*
 * Checks the list of deleted DNS records that a zone keeps in a JSON file: adding an entry,
 * listing the entries and taking one back out. Tests add through AppendDeleted with an explicit
 * time, then read back through LoadDeleted or PopDeleted, or compare the raw file text. The time
 * given to an append both stamps the new entry and sets the point from which older ones age out,
 * so the results don't hang on the real clock. Entries are held newest first, and many
 * expectations index into that order.
 */
#include "zones/trash.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "unit/zones/zone_scratch.hpp"

namespace quorvane::zones {
namespace {

using namespace std::chrono_literals;
using testing::readText;
using testing::ScratchMount;
using testing::writeText;

// 2024-01-01T12:00:00+01:00, a fixed clock.
const Timestamp kNoon{SysNanos{std::chrono::sys_days{std::chrono::January / 1 / 2024} + 11h},
                      std::chrono::hours{1}};

// Negative offsets give times before noon, as in at(-49h); the UTC offset stays at one hour, so
// written timestamps keep their +01:00 suffix.
Timestamp at(std::chrono::nanoseconds offset) {
  return Timestamp{kNoon.instant + offset, kNoon.utcOffset};
}

// Name and ID both derive from n, so calling host(1) twice yields two records sharing the ID
// "id1", which the tests on shared IDs rely on.
DNSRecord host(int n) {
  return DNSRecord{{.Name = "h" + std::to_string(n), .Type = "A", .Value = "192.0.2.1", .TTL = 300},
                   "id" + std::to_string(n)};
}

std::vector<std::string> names(const DeletedRecords& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.Name);
  return out;
}

class TrashTest : public ::testing::Test {
 protected:
  ScratchMount mount;
  const std::string zone = "example.com";
  // Calling value() is fine here because the fixture's zone name is a valid one; deletedPath gives
  // nullopt for a name such as "../../etc".
  std::filesystem::path file() const { return deletedPath(mount.path(), zone).value(); }
};

// The name is lower-cased and loses its trailing dot before the path is built, and its first two
// letters become directories: "Example.COM." ends up under e/x/example.com.
TEST_F(TrashTest, PathIsBesideTheZoneFile) {
  EXPECT_EQ(deletedPath("/data/zones", "Example.COM."),
            std::filesystem::path("/data/zones/e/x/example.com/deleted-records.json"));
  EXPECT_EQ(deletedPath("/data/zones", "../../etc"), std::nullopt);
}

TEST_F(TrashTest, MissingAndNullFilesAreEmpty) {
  EXPECT_TRUE(LoadDeleted(mount.path(), zone).value().empty());
  writeText(file(), "null");
  EXPECT_TRUE(LoadDeleted(mount.path(), zone).value().empty());
}

// The MX record is appended first but appears second in the file, since its time is 1.5 seconds
// earlier. Optional fields without a value are left out, so the A entry has no priority key, and
// fractions of a second lose their trailing zeros.
TEST_F(TrashTest, WritesEntriesInFileFormat) {
  DNSRecord mx{{.Name = "@", .Type = "MX", .Value = "mail", .TTL = 3600, .Priority = 10},
               "0a1b2c3d"};
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", mx, kNoon));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "anonymous", host(1), at(1500ms)));
  EXPECT_EQ(readText(file()),
            "[\n"
            "  {\n"
            "    \"id\": \"id1\",\n"
            "    \"name\": \"h1\",\n"
            "    \"type\": \"A\",\n"
            "    \"value\": \"192.0.2.1\",\n"
            "    \"ttl\": 300,\n"
            "    \"deleted_at\": \"2024-01-01T12:00:01.5+01:00\",\n"
            "    \"deleted_by\": \"anonymous\"\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"0a1b2c3d\",\n"
            "    \"name\": \"@\",\n"
            "    \"type\": \"MX\",\n"
            "    \"value\": \"mail\",\n"
            "    \"ttl\": 3600,\n"
            "    \"priority\": 10,\n"
            "    \"deleted_at\": \"2024-01-01T12:00:00+01:00\",\n"
            "    \"deleted_by\": \"admin\"\n"
            "  }\n"
            "]");
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask drops the file type bits that stat also reports in st_mode, leaving the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  auto loaded = LoadDeleted(mount.path(), zone).value();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[1].Priority, 10);
  EXPECT_EQ(loaded[1].Weight, std::nullopt);
  EXPECT_EQ(loaded[1].DeletedAt, kNoon);
}

// Sixty appends one second apart run ten past the limit of 50, so h0 to h9 fall off the old end
// and h10 becomes the last entry.
TEST_F(TrashTest, KeepsTheFiftyNewestNewestFirst) {
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(i), at(i * 1s)));
  }
  auto entries = LoadDeleted(mount.path(), zone).value();
  ASSERT_EQ(entries.size(), 50u);
  EXPECT_EQ(entries.front().Name, "h59");
  EXPECT_EQ(entries.back().Name, "h10");
  for (size_t i = 1; i < entries.size(); ++i) {
    EXPECT_GT(entries[i - 1].DeletedAt->instant, entries[i].DeletedAt->instant);
  }
}

// Ageing is measured from the time of the append, not from now: h1 is one second old when h2 is
// added, so both stay. Loading filters nothing. The append at noon finds both more than 48 hours
// old and drops them.
TEST_F(TrashTest, OldEntriesStayListedUntilTheNextAppend) {
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(1), at(-49h)));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(2), at(-49h + 1s)));
  EXPECT_EQ(names(LoadDeleted(mount.path(), zone).value()), (std::vector<std::string>{"h2", "h1"}));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(3), kNoon));
  EXPECT_EQ(names(LoadDeleted(mount.path(), zone).value()), std::vector<std::string>{"h3"});
}

TEST_F(TrashTest, CutOffIsExclusiveAtFortyEightHours) {
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(1), at(-48h)));
  // One nanosecond inside the limit is enough to survive, so timestamps must go through the file
  // at full nanosecond precision for this entry to be kept.
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(2), at(-48h + 1ns)));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(3), kNoon));
  EXPECT_EQ(names(LoadDeleted(mount.path(), zone).value()), (std::vector<std::string>{"h3", "h2"}));
}

// In UTC the new entry is at 11:00, after the stored 10:00 and 10:30, so comparing must go by
// instant and not by the written local time. The append sorts the whole list instead of just
// putting its entry in front.
TEST_F(TrashTest, ReorderedFileIsSortedNewestFirstOnAppend) {
  writeText(file(), R"([
    {"id": "a", "name": "older", "type": "A", "value": "192.0.2.1", "ttl": 1,
     "deleted_at": "2024-01-01T10:00:00Z", "deleted_by": "x"},
    {"id": "b", "name": "newer", "type": "A", "value": "192.0.2.1", "ttl": 1,
     "deleted_at": "2024-01-01T10:30:00Z", "deleted_by": "x"}])");
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(1), kNoon));
  EXPECT_EQ(names(LoadDeleted(mount.path(), zone).value()),
            (std::vector<std::string>{"h1", "newer", "older"}));
}

// Stored order is "second", "admin", "first", so popping id1 takes the newest of the two entries
// with that ID and leaves the older one in place.
TEST_F(TrashTest, PopTakesOnlyTheFirstMatchInStoredOrder) {
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "first", host(1), kNoon));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(2), at(1s)));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "second", host(1), at(2s)));

  auto popped = PopDeleted(mount.path(), zone, "id1");
  ASSERT_TRUE(popped) << popped.error().message;
  ASSERT_TRUE(popped->has_value());
  EXPECT_EQ((*popped)->DeletedBy, "second");
  auto rest = LoadDeleted(mount.path(), zone).value();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].Name, "h2");
  EXPECT_EQ(rest[1].DeletedBy, "first");
}

// Entries deleted under one ID (one record twice, or two that shared an ID
// at different times) are listed apart and each is restored by its own.
TEST_F(TrashTest, EntriesSharingAnIDAreListedAndTakenApart) {
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "first", host(1), kNoon));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(2), at(1s)));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "second", host(1), at(2s)));
  std::string stored = readText(file());
  auto listed = LoadDeleted(mount.path(), zone).value();
  std::vector<std::string> ids;
  for (const auto& e : listed) ids.push_back(e.ID);
  // The newest entry keeps the plain ID and the older duplicate gets the suffix "-2". The suffix
  // exists in the listing alone, which is why the popped entry below still carries "id1".
  EXPECT_EQ(ids, (std::vector<std::string>{"id1", "id2", "id1-2"}));
  EXPECT_EQ(readText(file()), stored);  // listing rewrites nothing

  auto popped = PopDeleted(mount.path(), zone, "id1-2");
  ASSERT_TRUE(popped) << popped.error().message;
  ASSERT_TRUE(popped->has_value());
  EXPECT_EQ((*popped)->DeletedBy, "first");
  EXPECT_EQ((*popped)->ID, "id1");  // as stored
  auto rest = LoadDeleted(mount.path(), zone).value();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].DeletedBy, "second");
  EXPECT_EQ(rest[0].ID, "id1");
  // With one duplicate gone, the remaining entry is listed as plain "id1", so the suffixed ID no
  // longer matches anything. That is an empty result, not an error.
  EXPECT_FALSE(PopDeleted(mount.path(), zone, "id1-2").value().has_value());
}

// Time can't decide between these two, so the later append has to go in front of entries with an
// equal timestamp.
TEST_F(TrashTest, SameTimeDeletionsPutTheLatestFirst) {
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "first", host(1), kNoon));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "second", host(1), kNoon));
  EXPECT_EQ(PopDeleted(mount.path(), zone, "id1").value()->DeletedBy, "second");
}

TEST_F(TrashTest, PopOfUnknownIdLeavesFileUntouched) {
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(1), kNoon));
  std::string before = readText(file());
  auto mtimeBefore = std::filesystem::last_write_time(file());
  auto popped = PopDeleted(mount.path(), zone, "ID1");  // IDs match exactly
  ASSERT_TRUE(popped);
  EXPECT_FALSE(popped->has_value());
  EXPECT_EQ(readText(file()), before);
  // Equal text alone would also pass if the same content were written again; the unchanged
  // modification time shows that no write took place.
  EXPECT_EQ(std::filesystem::last_write_time(file()), mtimeBefore);
}

// The inputs cover broken JSON, an object instead of an array, and entries with a wrongly typed or
// unparsable field. An append must fail too, because writing a fresh list would destroy what is
// still in the file.
TEST_F(TrashTest, CorruptTrashFailsEveryOperationAndIsKept) {
  for (std::string corrupt : {"{", "{}", R"([{"ttl": "300"}])", R"([{"deleted_at": "yesterday"}])",
                              R"([{"priority": 1.5}])", "[7]"}) {
    SCOPED_TRACE(corrupt);
    writeText(file(), corrupt);
    EXPECT_FALSE(LoadDeleted(mount.path(), zone).has_value());
    EXPECT_FALSE(AppendDeleted(mount.path(), zone, "admin", host(1), kNoon).has_value());
    EXPECT_FALSE(PopDeleted(mount.path(), zone, "id1").has_value());
    EXPECT_EQ(readText(file()), corrupt);
  }
}

TEST_F(TrashTest, AppendCreatesTheZoneDirectory) {
  ASSERT_FALSE(std::filesystem::exists(file().parent_path()));
  ASSERT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(1), kNoon));
  EXPECT_EQ(LoadDeleted(mount.path(), zone).value().size(), 1u);
}

TEST_F(TrashTest, NameThatNamesNoZoneTouchesNothing) {
  for (std::string bad : {"../../etc", "a/b.com", "a\\b.com"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(AppendDeleted(mount.path(), bad, "admin", host(1), kNoon).has_value());
    EXPECT_FALSE(LoadDeleted(mount.path(), bad).has_value());
    EXPECT_FALSE(PopDeleted(mount.path(), bad, "id1").has_value());
  }
  // Even the refused append must leave no directory or helper file behind.
  EXPECT_TRUE(std::filesystem::is_empty(mount.path()));
}

// The 40 appends stay below the limit of 50 and lie within 40 milliseconds, so neither pruning
// rule can remove an entry. A lower count would mean that two threads read the same list and one
// overwrote the other's result.
TEST_F(TrashTest, ConcurrentAppendsLoseNoEntry) {
  constexpr int kThreads = 8;
  constexpr int kEach = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable t is copied because it changes while the threads run; the rest can be
    // captured by reference since the threads are joined before the test ends.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        int n = t * kEach + i;
        EXPECT_TRUE(AppendDeleted(mount.path(), zone, "admin", host(n), at(n * 1ms)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(LoadDeleted(mount.path(), zone).value().size(), size_t{kThreads * kEach});
}

}  // namespace
}  // namespace quorvane::zones
