/*
 * Runs the query feed against a real tail process following a log in a temporary directory. An
 * appended line passes through tail to the feed's reader, which parses it and queues queries until
 * next takes them or its deadline passes. Tests first wait for one event where they need tail to
 * be running, then rotate the log, cancel or drop the feed.
 */
#include "observe/query_feed.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "query_log_fixture.hpp"
#include "sys/process.hpp"

namespace quorvane::analytics {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Clock = steady_clock;

// Processes whose command line names the path: the tail of a feed.
int processesNaming(const fs::path& path) {
  // Arguments in cmdline are separated by NUL bytes, but the path lies within one argument, so a
  // plain search finds it. Entries without such a file, or whose process has just ended, read as
  // empty and do not count.
  int found = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    if (cmdline.find(path.string()) != std::string::npos) ++found;
  }
  return found;
}

class QueryFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart, which processesNaming needs as well, since it
    // counts by path.
    dir = fs::temp_directory_path() / ("quorvane-feed-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    log = dir / "query.log";
    append("an old line before the feed starts");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Opens the file by name each time, so after a rename the next append creates a fresh log under
  // the old name.
  void append(const std::string& line) { std::ofstream(log, std::ios::app) << line << '\n'; }

  // The next event, appending the line again while tail has not yet
  // started reading (it begins at the file's end, whenever that is).
  QueryFeed::Next nextAppending(QueryFeed& feed, const std::string& line) {
    // The line may be written several times, so later reads can return duplicates. It also returns
    // when the feed has closed, so callers must check which alternative they got.
    for (;;) {
      append(line);
      auto next = feed.next(Clock::now() + milliseconds(200));
      if (!std::holds_alternative<QueryFeed::Timeout>(next)) return next;
    }
  }

  fs::path dir, log;
};

TEST_F(QueryFeedTest, DeliversAppendedQueriesAndSkipsOtherLines) {
  auto cancel = std::make_shared<CancelSignal>();
  auto feed = TailQueryLog(cancel, log);
  ASSERT_TRUE(feed) << feed.error().message;
  SysNanos when = SysNanos(seconds(1'765'700'000));
  append("resolver: not a query");
  auto next = nextAppending(**feed, testing::queryLine(when, "www.example.net.", "AAAA"));
  auto* event = std::get_if<QueryEvent>(&next);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->name, "www.example.net");
  EXPECT_EQ(event->type, "AAAA");
  EXPECT_EQ(event->client, "192.0.2.7");
  EXPECT_EQ(event->time.instant, when);
}

TEST_F(QueryFeedTest, FollowsTheLogAcrossARotation) {
  auto feed = TailQueryLog(std::make_shared<CancelSignal>(), log);
  ASSERT_TRUE(feed);
  auto first = nextAppending(**feed, testing::queryLine(SysNanos{}, "before.example"));
  ASSERT_TRUE(std::holds_alternative<QueryEvent>(first));
  fs::rename(log, dir / "query.log.0");
  // Duplicates of the first line may still be queued, so events are drained until the new name
  // arrives.
  for (;;) {
    auto next = nextAppending(**feed, testing::queryLine(SysNanos{}, "after.example"));
    auto* event = std::get_if<QueryEvent>(&next);
    ASSERT_NE(event, nullptr);
    if (event->name == "after.example") break;
  }
}

TEST_F(QueryFeedTest, CancellingEndsTailAndClosesTheQueue) {
  auto cancel = std::make_shared<CancelSignal>();
  auto feed = TailQueryLog(cancel, log);
  ASSERT_TRUE(feed);
  ASSERT_TRUE(std::holds_alternative<QueryEvent>(
      nextAppending(**feed, testing::queryLine(SysNanos{}, "a.example"))));
  // The event just received proves that tail is running, so the count is not taken too early.
  EXPECT_EQ(processesNaming(log), 1);
  cancel->fire();
  QueryFeed::Next next;
  // Queued events may come out before Closed, so both they and timeouts are passed over.
  do next = (*feed)->next(Clock::now() + seconds(1));
  while (!std::holds_alternative<QueryFeed::Closed>(next));
  EXPECT_EQ(processesNaming(log), 0);
}

TEST_F(QueryFeedTest, DroppingTheFeedEndsTailEvenWithAFullQueue) {
  auto cancel = std::make_shared<CancelSignal>();
  {
    auto feed = TailQueryLog(cancel, log);
    ASSERT_TRUE(feed);
    ASSERT_TRUE(std::holds_alternative<QueryEvent>(
        nextAppending(**feed, testing::queryLine(SysNanos{}, "a.example"))));
    // Far more than the queue holds, none taken: the reader waits for room.
    for (size_t i = 0; i < 4 * kFeedQueueSize; ++i)
      append(testing::queryLine(SysNanos{}, "q" + std::to_string(i) + ".example"));
  }
  // Destroying the feed at the end of the block fires the caller's signal and returns with tail
  // already gone, though the reader was stuck on a full queue.
  EXPECT_TRUE(cancel->fired());
  EXPECT_EQ(processesNaming(log), 0);
}

TEST(TailQueryLog, FailsWithoutTail) {
  const char* saved = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string previous = saved ? saved : "";
  ::setenv("PATH", "/nonexistent", 1);
  bool hasTail = sys::lookPath("tail").has_value();  // also looked for in the sbin directories
  auto feed = TailQueryLog(std::make_shared<CancelSignal>(), "/tmp/none");
  ::setenv("PATH", previous.c_str(), 1);
  // Skipping and failing both return from the test, so PATH has to be restored before this point.
  if (hasTail) GTEST_SKIP() << "tail is installed in an sbin directory";
  ASSERT_FALSE(feed);
  EXPECT_EQ(feed.error().message,
            "tail command not available: exec: \"tail\": executable file not found in $PATH");
}

}  // namespace
}  // namespace quorvane::analytics
