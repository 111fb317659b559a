/*
 * Exercises a value held in memory together with its file on disk, using a plain integer stored as
 * decimal text. The fixture gives a test its own directory, and the helpers encode, decode and
 * change the count. Changes go through update, which hands a callback a reference to the value;
 * the tests then compare the copy in memory with the text read back from disk. The two must agree
 * after success, refusal, failed writes and concurrent use. Loading and writing through the free
 * functions are covered last.
 */
#include "store/file_backed.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/process_scratch.hpp"

namespace quorvane::store {
namespace {

namespace fs = std::filesystem;

// A missing file and an empty one both give an empty string, so where that difference matters the
// tests ask fs::exists instead.
std::string readText(const fs::path& path) {
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  return text.str();
}

mode_t modeOf(const fs::path& path) {
  // Zeroed so that a failed stat gives mode 0 rather than stray stack bytes. The failure is
  // reported with EXPECT because ASSERT can't be used in a function that returns a value.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Drops the file type bits, so a regular file's 0100600 compares equal to 0600.
  return st.st_mode & 07777;
}

std::string encodeCount(const int& count) {
  return std::to_string(count) + "\n";
}

Result<int> decodeCount(std::string_view text) {
  int count = 0;
  // Parsing stops at the first character that is not a digit, so the newline written by
  // encodeCount is tolerated: "12\n" gives 12.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (ec != std::errc() || end == text.data()) return fail(ErrorKind::Invalid, "not a count");
  return count;
}

// Edits the value in place and returns the new total, which is how a test sees the count as of its
// own change.
Result<int> add(int& count, int amount) {
  count += amount;
  return count;
}

class FileBackedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test_support::processScratchDir() /
           ("file-backed-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run left. The service directory is not created here, so the first
    // successful update has to make it.
    fs::remove_all(root);
    file = root / "service" / "count.json";
  }

  fs::path root;
  fs::path file;
};

TEST_F(FileBackedTest, AChangeIsInForceOnceTheFileHoldsIt) {
  FileBacked<int> store({file, 0600}, encodeCount, 0);
  auto changed = store.update([](int& count) { return add(count, 5); });
  ASSERT_TRUE(changed) << changed.error().message;
  EXPECT_EQ(*changed, 5);
  EXPECT_EQ(store.copy(), 5);
  EXPECT_EQ(readText(file), "5\n");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0755u);
}

TEST_F(FileBackedTest, ARefusedChangeWritesNothing) {
  FileBacked<int> store({file, 0644}, encodeCount, 7);
  auto refused = store.update([](int& count) -> Result<void> {
    // The edit comes before the refusal on purpose: the 99 must be gone afterwards, not merely
    // never written.
    count = 99;
    return fail(ErrorKind::NotFound, "no such thing");
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(store.copy(), 7);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(FileBackedTest, AFailedWriteChangesNothingInMemoryOrOnDisk) {
  FileBacked<int> store({file, 0600}, encodeCount, 0);
  // Stores 1 first, so the failures below have both a value and a file that could be damaged.
  ASSERT_TRUE(store.update([](int& count) { return add(count, 1); }));

  struct Case {
    std::string name;
    std::function<void()> breakIt, mendIt;
  };
  // The good file or directory is parked here while something else occupies its path, so that its
  // contents can be checked once it is moved back.
  const fs::path aside = root / "aside";
  const std::vector<Case> cases = {
      // A directory in the file's place: the replacing rename fails.
      {"directory at the path",
       [&] {
         fs::rename(file, aside);
         fs::create_directory(file);
       },
       [&] {
         fs::remove(file);
         fs::rename(aside, file);
       }},
      // A plain file in the directory's place: nothing can be made in it.
      {"file at the directory",
       [&] {
         fs::rename(file.parent_path(), aside);
         std::ofstream(file.parent_path()) << "in the way";
       },
       [&] {
         // The blocking file has to go first, since a directory can't be renamed over a plain
         // file.
         fs::remove(file.parent_path());
         fs::rename(aside, file.parent_path());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakIt();
    auto failed = store.update([](int& count) { return add(count, 10); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, ErrorKind::Internal) << "a failed write is never a 404";
    EXPECT_EQ(store.copy(), 1);
    c.mendIt();
    // Read only after mending, because while broken the path does not lead to the stored file. An
    // edit that leaked would show as 11.
    EXPECT_EQ(readText(file), "1\n");
  }
  // The store must still work after both failures, counting on from 1 to 2.
  ASSERT_TRUE(store.update([](int& count) { return add(count, 1); }));
  EXPECT_EQ(readText(file), "2\n");
}

TEST_F(FileBackedTest, ConcurrentChangesAreNeverLostAndTheFileEndsWithTheLast) {
  FileBacked<int> store({file, 0600}, encodeCount, 0);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&store] {
      for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(store.update([](int& count) { return add(count, 1); }));
    });
  }
  std::vector<int> seen;
  // Copies are taken while the writers run. Since the changes only add, a smaller value after a
  // larger one would mean a reader saw a change that was later withdrawn.
  for (int i = 0; i < 50; ++i) seen.push_back(store.copy());
  for (auto& w : writers) w.join();
  EXPECT_EQ(store.copy(), 100);
  EXPECT_EQ(readText(file), "100\n");
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "readers never see a change undone";
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST_F(FileBackedTest, RefusedChangesAmongConcurrentOnesTouchOnlyThemselves) {
  FileBacked<int> store({file, 0600}, encodeCount, 0);
  std::atomic<int> accepted = 0, refused = 0;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // Mixes refusals into every thread at shifted positions: 9, 8, 8 and 9 of the 25 rounds,
        // so 34 are refused and 66 accepted.
        bool refuse = (t + i) % 3 == 0;
        auto result = store.update([refuse](int& count) -> Result<int> {
          count += 1000;  // an edit a refusal must not leave behind
          if (refuse) return fail(ErrorKind::Conflict, "refused");
          // An accepted change adds 1 net, so a single leaked refusal would put the total off by
          // 1000.
          count -= 999;
          return count;
        });
        if (refuse) {
          EXPECT_EQ(result ? "accepted" : result.error().message, "refused")
              << "each refusal answers for itself";
          ++refused;
        } else {
          EXPECT_TRUE(result);
          ++accepted;
        }
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(accepted + refused, 100);
  EXPECT_EQ(store.copy(), accepted.load());
  EXPECT_EQ(readText(file), std::to_string(accepted.load()) + "\n");
}

TEST_F(FileBackedTest, TheNamedDirectoryIsMadeForAFileElsewhere) {
  fs::create_directories(root / "elsewhere");
  // The file's own directory already exists, while the directory named in the third field does not
  // and must be created although the file lies outside it.
  FileSpec elsewhere{root / "elsewhere" / "count.json", 0600, root / "service"};
  ASSERT_TRUE(writeStoreFile(elsewhere, "3\n"));
  EXPECT_TRUE(fs::is_directory(root / "service"));
  EXPECT_EQ(readText(elsewhere.path), "3\n");
}

TEST_F(FileBackedTest, LoadingKnowsNoFileFromABadOne) {
  auto missing = loadStoreFile(file, 42, decodeCount);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, 42);
  EXPECT_FALSE(fs::exists(file.parent_path())) << "loading creates nothing";

  fs::create_directories(file.parent_path());
  std::ofstream(file) << "12\n";
  auto stored = loadStoreFile(file, 42, decodeCount);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, 12);

  // Opening for output truncates, so the undecodable text fully replaces the earlier count. The
  // fallback of 42 must not hide it.
  std::ofstream(file) << "twelve";
  auto broken = loadStoreFile(file, 42, decodeCount);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, "decoding " + file.string() + ": not a count");

  fs::remove(file);
  // A directory at the path exists but can't be read as a file, so it must count as an error and
  // not as a missing file.
  fs::create_directory(file);
  auto unreadable = loadStoreFile(file, 42, decodeCount);
  ASSERT_FALSE(unreadable);
  EXPECT_NE(unreadable.error().message.find(file.string()), std::string::npos);
}

}  // namespace
}  // namespace quorvane::store
