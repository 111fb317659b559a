/*
 * Drives the audit Logger against real files in throwaway directories: entries go in through Log
 * and come back as raw bytes or, decoded and newest first, through Tail. Each test declares its
 * TempDir before its Logger, so the logger is destroyed before the directory is removed. Between
 * them the tests pin the JSON line format, file modes, field caps, rotation, failure counts in
 * health, and how Tail copes with missing, damaged or huge files.
 */
#include "observe/audit.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::audit {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::StartsWith;

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X's with the suffix it picked, so the pattern has to be a
    // writable string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "audit-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t permissions(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The mask drops the file type bits and keeps the mode: a regular file's 0100640 becomes 0640.
  return st.st_mode & 07777;
}

// Unwraps twice, so it is meant for literals known to hold a valid time.
Timestamp at(const char* text) {
  return parseRFC3339(text).value().value();
}

// Keeps the order of the entries, which lets the matchers check sequence as well as content.
std::vector<std::string> actions(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.action);
  return out;
}

// Without the environment variable the path starts at this source file: two levels up from
// tests/unit/observe, then data, gives tests/data/observe.
fs::path fixture(const char* name) {
  const char* root = std::getenv("QUORVANE_TEST_DATA");
  fs::path data = root ? fs::path(root) : fs::path(__FILE__).parent_path() / "../../data";
  return data / "observe" / name;
}

TEST(AuditLog, WritesOneCompactEscapedLinePerEntry) {
  TempDir tmp;
  // Neither parent directory exists yet, so the first Log has to create both.
  fs::path path = tmp.path() / "etc/quorvane-dns-manager/audit.log";
  Logger log(path);
  // No user is set here, which is written as "system", while the equally unset ip gets no key at
  // all. The +01:00 offset is kept as given, and .500 shortens to .5.
  log.Log({.timestamp = at("2026-03-01T10:00:00.500+01:00"),
           .action = "CREATE_RECORD",
           .zone = "a&b.example",
           .recordName = "www",
           .recordType = "TXT",
           .detail = "\"<script>\" \u2192 ok"});
  log.Log({.timestamp = at("2026-03-01T09:00:00Z"),
           .user = "admin",
           .ip = "192.0.2.1",
           .action = "LOGIN"});
  EXPECT_EQ(readAll(path),
            "{\"timestamp\":\"2026-03-01T10:00:00.5+01:00\",\"user\":\"system\","
            "\"action\":\"CREATE_RECORD\",\"zone\":\"a\\u0026b.example\",\"record_name\":\"www\","
            "\"record_type\":\"TXT\",\"detail\":\"\\\"\\u003cscript\\u003e\\\" \u2192 ok\"}\n"
            "{\"timestamp\":\"2026-03-01T09:00:00Z\",\"user\":\"admin\",\"ip\":\"192.0.2.1\","
            "\"action\":\"LOGIN\"}\n");
  EXPECT_EQ(permissions(path), 0640u);
  EXPECT_EQ(permissions(path.parent_path()), 0755u);
}

TEST(AuditLog, StampsEntriesWithTheLocalTimeWhenUnset) {
  TempDir tmp;
  Logger log(tmp.path() / "audit.log");
  log.Log({.action = "RELOAD_BIND"});
  auto entries = log.Tail(1);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  ASSERT_TRUE(entries->front().timestamp.has_value());
  const Timestamp& stamp = *entries->front().timestamp;
  // The offset is looked up for the stamp's own instant, so a clock change between logging and
  // checking cannot fail the test.
  EXPECT_EQ(stamp.utcOffset, localOffsetAt(stamp.instant));
  EXPECT_GT(stamp.instant, SysNanos{});
  EXPECT_EQ(entries->front().user, "system");
}

TEST(AuditLog, TailReturnsTheNewestEntriesFirst) {
  TempDir tmp;
  Logger log(tmp.path() / "audit.log");
  for (const char* action : {"A", "B", "C"}) {
    log.Log({.user = "admin", .action = action});
  }
  // Asking for more entries than exist returns what is there and is no error.
  auto all = log.Tail(100);
  ASSERT_TRUE(all);
  EXPECT_THAT(actions(*all), ElementsAre("C", "B", "A"));
  EXPECT_EQ(all->front().user, "admin");
  EXPECT_THAT(actions(log.Tail(2).value()), ElementsAre("C", "B"));
}

TEST(AuditLog, TailSkipsLinesThatAreNoEntries) {
  TempDir tmp;
  fs::path path = tmp.path() / "audit.log";
  // Works on a copy, leaving the shared fixture out of the logger's reach.
  fs::copy_file(fixture("garbage.log"), path);
  Logger log(path);
  // With n = 3 two entries come back, as one of the last three kept lines is garbage; with n = 5
  // two are, leaving three. Zero and negative n do not mean none: they return all five here.
  struct Case {
    int n;
    std::vector<std::string> actions;
  };
  const std::vector<std::string> every = {"RELOAD_BIND", "EXPORT_ZONE", "CREATE_RECORD",
                                          "CREATE_ZONE", "LOGIN"};
  // The last kept lines are taken first, then decoded: garbage among them
  // leaves fewer than n entries.
  const std::vector<Case> cases = {
      {100, every},
      {0, every},
      {-5, every},
      {1, {"RELOAD_BIND"}},
      {3, {"RELOAD_BIND", "EXPORT_ZONE"}},
      {5, {"RELOAD_BIND", "EXPORT_ZONE", "CREATE_RECORD"}},
  };
  for (const auto& c : cases) {
    auto entries = log.Tail(c.n);
    ASSERT_TRUE(entries) << entries.error().message;
    EXPECT_THAT(actions(*entries), ElementsAreArray(c.actions)) << "n = " << c.n;
  }
  auto newest = log.Tail(5).value();
  // Compares a whole entry, so a field lost or swapped in decoding shows up.
  EXPECT_EQ(newest[2], (Entry{.timestamp = at("2026-03-01T10:07:00+01:00"),
                              .user = "token:ci",
                              .ip = "198.51.100.9",
                              .action = "CREATE_RECORD",
                              .zone = "example.com",
                              .recordName = "www",
                              .recordType = "A",
                              .detail = "192.0.2.10"}));
}

TEST(AuditLog, AMissingFileIsAnEmptyLog) {
  TempDir tmp;
  Logger log(tmp.path() / "no/such/audit.log");
  auto entries = log.Tail(10);
  ASSERT_TRUE(entries);
  EXPECT_THAT(*entries, IsEmpty());
}

// A path that exists but cannot be read must surface as an error, not pass for the empty log that
// a missing file gives.
TEST(AuditLog, AnUnreadableLogIsAnError) {
  TempDir tmp;
  Logger log(tmp.path());  // a directory in the log's place
  auto entries = log.Tail(10);
  ASSERT_FALSE(entries);
  EXPECT_THAT(entries.error().message, StartsWith("reading audit log: "));
}

// Failures are observed through health: the count goes 0, 2, 3 and stays at 3 after a success,
// while lastError follows the latest failure.
TEST(AuditLog, LostEntriesAreCountedWithTheLastError) {
  TempDir tmp;
  fs::path dir = tmp.path() / "audit";
  Logger log(dir / "audit.log");
  log.Log(Entry{.action = "LOGIN"});
  EXPECT_EQ(log.health().failures, 0u);
  EXPECT_TRUE(log.health().lastError.empty());

  // The log's directory becomes a regular file: nothing can be appended.
  fs::remove_all(dir);
  // The temporary stream closes at the end of the statement, leaving a regular file where the
  // logger needs a directory.
  std::ofstream(dir) << "not a directory";
  log.Log(Entry{.action = "CREATE_ZONE"});
  log.Log(Entry{.action = "DELETE_ZONE"});
  auto health = log.health();
  EXPECT_EQ(health.failures, 2u);
  EXPECT_THAT(health.lastError, StartsWith("audit directory: "));
  EXPECT_NE(health.lastError.find(dir.string()), std::string::npos) << health.lastError;
  EXPECT_TRUE(health.lastFailure.has_value());

  // A directory in the file's place fails the open instead.
  fs::remove(dir);
  // Creates the parent and a directory named audit.log in one call. The directory step now
  // succeeds and the open fails, hence the different error prefix below.
  fs::create_directories(dir / "audit.log");
  log.Log(Entry{.action = "UPDATE_ZONE"});
  EXPECT_EQ(log.health().failures, 3u);
  EXPECT_THAT(log.health().lastError, StartsWith("open " + (dir / "audit.log").string()));

  // Writing again works and keeps the count of what was lost.
  fs::remove_all(dir);
  // The same Logger recovers by creating the directory again; no new object is needed.
  log.Log(Entry{.action = "EXPORT_ZONE"});
  EXPECT_EQ(log.health().failures, 3u);
  EXPECT_THAT(actions(*log.Tail(10)), ElementsAre("EXPORT_ZONE"));
}

TEST(AuditLog, AnOverlongOrBrokenLineIsSkippedNeverAnError) {
  TempDir tmp;
  fs::path path = tmp.path() / "audit.log";
  Logger log(path);
  log.Log({.action = "BEFORE"});
  // Adds two bad lines behind the logger's back: one of 1 MiB and one of cut-off JSON. Both end in
  // a newline, so the next entry starts on a line of its own.
  std::ofstream(path, std::ios::app) << std::string(1 << 20, 'x') << "\n{\"action\":\n";
  log.Log({.action = "AFTER"});
  auto entries = log.Tail(5);
  ASSERT_TRUE(entries) << entries.error().message;
  EXPECT_THAT(actions(*entries), ElementsAre("AFTER", "BEFORE"));
}

TEST(AuditLog, EveryFieldIsCappedAndCutOnACharacterBoundary) {
  TempDir tmp;
  Logger log(tmp.path() / "audit.log");
  // Three 2-byte characters across the cap: the cut may not split one.
  std::string longName = std::string(kMaxUserBytes - 4, 'u') + "\u00e9\u00e9\u00e9";
  log.Log({.user = longName, .action = "LOGIN_FAILED", .detail = std::string(1 << 20, 'd')});
  auto entries = log.Tail(1);
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 1u);
  const auto& entry = entries->front();
  EXPECT_LE(entry.user.size(), kMaxUserBytes);
  // The name is two bytes over the cap. Room for the three dots leaves kMaxUserBytes - 3 bytes,
  // which would end on half a character, so that half goes too and the result is one byte under
  // the cap.
  EXPECT_EQ(entry.user, std::string(kMaxUserBytes - 4, 'u') + "...");
  // Plain ASCII can be cut anywhere, so this field fills its cap exactly, dots included.
  EXPECT_EQ(entry.detail.size(), kMaxFieldBytes);
  EXPECT_TRUE(entry.detail.ends_with("..."));
}

TEST(AuditLog, RotatesBySizeKeepingAFewCopiesAndReadsAcrossThem) {
  TempDir tmp;
  fs::path path = tmp.path() / "audit.log";
  // Each line takes more than 60 bytes, so thirty need over 1800, while three files of 400 hold at
  // most 1200. The oldest entries must therefore be gone.
  Logger log(path, Rotation{.maxBytes = 400, .keptCopies = 2});
  for (int i = 0; i < 30; ++i) log.Log({.action = "A" + std::to_string(i)});
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fs::exists(tmp.path() / "audit.log.1"));
  EXPECT_TRUE(fs::exists(tmp.path() / "audit.log.2"));
  EXPECT_FALSE(fs::exists(tmp.path() / "audit.log.3"));
  for (const auto& name : {"audit.log", "audit.log.1", "audit.log.2"})
    EXPECT_LE(fs::file_size(tmp.path() / name), 400u) << name;
  // Newest first, on from the current file into the copies, without gaps.
  auto entries = log.Tail(100);
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_GT(entries->size(), 3u);
  EXPECT_LT(entries->size(), 30u);
  // Entry 0 must be A29 and entry 5 A24. A gap or a repeat where one file ends and the next begins
  // would shift the names after it.
  for (std::size_t i = 0; i < entries->size(); ++i)
    EXPECT_EQ((*entries)[i].action, "A" + std::to_string(29 - i));
  EXPECT_THAT(actions(log.Tail(2).value()), ElementsAre("A29", "A28"));
}

TEST(AuditLog, TailReadsOnlyTheEndOfAVeryLongFile) {
  TempDir tmp;
  fs::path path = tmp.path() / "audit.log";
  {
    // A huge hole of NUL bytes first: one endless line a reader of the whole
    // file could not get past.
    std::ofstream out(path, std::ios::binary);
    // Seeking past the end and then writing makes a file of over 4 GiB that takes little disk
    // space where the file system supports holes. The shift is done in streamoff because 1 << 32
    // does not fit an int.
    out.seekp((std::streamoff{1} << 32));
    out << "\n";
    std::string lines;
    for (int i = 0; i < 100000; ++i) {
      // The raw literal ends right after the A, so the number becomes part of the action.
      lines += R"({"timestamp":"2026-03-01T10:00:00Z","user":"u","action":"A)" + std::to_string(i) +
               "\"}\n";
    }
    out << lines;
  }
  Logger log(path);
  EXPECT_THAT(actions(log.Tail(3).value()), ElementsAre("A99999", "A99998", "A99997"));
  auto thousand = log.Tail(1000).value();
  ASSERT_EQ(thousand.size(), 1000u);
  // A thousand entries back from A99999 end at A99000.
  EXPECT_EQ(thousand.back().action, "A99000");
}

TEST(AuditLog, ConcurrentWritersNeverInterleaveLines) {
  TempDir tmp;
  Logger log(tmp.path() / "audit.log");
  constexpr int kThreads = 8, kEach = 150;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < kEach; ++i) {
        log.Log({.user = "writer" + std::to_string(t),
                 .action = "UPDATE_ZONE",
                 .detail = std::string(2000, static_cast<char>('a' + t))});
      }
    });
  }
  // Joining first makes sure that all 1200 entries are written before Tail reads.
  for (auto& writer : writers) writer.join();
  // The slack of ten lets surplus entries show up instead of being cut off by the limit.
  auto entries = log.Tail(kThreads * kEach + 10);
  ASSERT_TRUE(entries);
  // The count is enough as a check: two lines mixed together would not decode, Tail would skip
  // them, and fewer than 1200 would remain.
  EXPECT_EQ(entries->size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace quorvane::audit
