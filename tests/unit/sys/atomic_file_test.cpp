/*
 * Checks that replacing a file is all or nothing: readers find either the old contents or the new,
 * and a failure leaves no temporary file. Tests write through writeFileAtomic, or through
 * StagedFile when the step between writing and committing matters. They then inspect contents,
 * mode and the list of names in a fresh directory, since a stray temporary file shows up only
 * there. Mode, ownership and symlinks of an existing target must survive the replacement.
 */
#include "sys/atomic_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process_scratch.hpp"

namespace quorvane::sys {
namespace {

namespace fs = std::filesystem;

fs::path scratchDir() {
  return test_support::processScratchDir();
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        scratchDir() /
        ("atomic-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers of an earlier run would upset the exact directory listings compared below.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static mode_t modeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  // Names in the directory, to see that no temporary file was left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before being compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(AtomicFileTest, NewFileGetsTheGivenModeRegardlessOfUmask) {
  // This mask would cut a requested 0644 down to 0600 at creation. It belongs to the whole
  // process, so it is put back before an assertion can leave the test.
  mode_t oldMask = ::umask(077);
  auto written = writeFileAtomic(dir_ / "new.json", "{}\n", 0644);
  ::umask(oldMask);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(read(dir_ / "new.json"), "{}\n");
  EXPECT_EQ(modeOf(dir_ / "new.json"), 0644u);
  EXPECT_EQ(entries(), std::vector<std::string>{"new.json"});
}

TEST_F(AtomicFileTest, ReplacedFileKeepsItsModeAndOwner) {
  auto path = dir_ / "config.env";
  // Longer than the replacement, so that overwriting in place without truncating would leave a
  // visible tail.
  std::ofstream(path) << "old contents that are longer than the new ones\n";
  ::chmod(path.c_str(), 0640);
  // Giving a file to another owner needs privileges, so ownership is checked only when running as
  // root.
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
  }

  // The 0600 passed here differs from the file's 0640 on purpose: the given mode applies to new
  // files only.
  ASSERT_TRUE(writeFileAtomic(path, "new\n", 0600));
  EXPECT_EQ(read(path), "new\n");
  EXPECT_EQ(modeOf(path), 0640u);
  if (root) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"config.env"});
}

TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  auto path = dir_ / "zone.db";
  std::ofstream(path) << "old zone\n";
  // A child process with a small file size limit: the write fails half way.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Lowering the hard limit can't be undone without privileges, hence the child process. With
    // SIGXFSZ ignored, passing the limit makes the write return an error instead of killing the
    // child.
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // 100000 bytes against a limit of 4096. The child reports a failed write as exit status 3,
    // which a crash or a success can't be mistaken for.
    auto written = writeFileAtomic(path, std::string(100000, 'x'), 0644);
    ::_exit(written ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "the oversized write should have failed";
  EXPECT_EQ(read(path), "old zone\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"zone.db"});
}

TEST_F(AtomicFileTest, FailedRenameRemovesTheTemporaryFile) {
  // A file can't be renamed over a directory, so the contents get written and only the last step
  // fails.
  fs::create_directories(dir_ / "taken" / "inside");
  auto written = writeFileAtomic(dir_ / "taken", "data", 0644);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("taken"), std::string::npos) << written.error().message;
  EXPECT_EQ(entries(), std::vector<std::string>{"taken"});
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inside"));
}

// A staged file that is never committed leaves neither a trace nor a change.
TEST_F(AtomicFileTest, AnUncommittedStagedFileIsRemoved) {
  auto path = dir_ / "zones.conf";
  ASSERT_TRUE(writeFileAtomic(path, "old", 0644));
  {
    auto staged = StagedFile::write(path, "new", 0644);
    ASSERT_TRUE(staged);
    // The target and the staged file beside it.
    EXPECT_EQ(entries().size(), 2u);
    // Moving hands over the duty to clean up: the file must go when the new owner leaves the
    // block, with the emptied object doing no harm.
    auto moved = std::move(*staged);  // the file goes with the object
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"zones.conf"});
  EXPECT_EQ(read(path), "old");

  auto staged = StagedFile::write(path, "new", 0644);
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->commit());
  EXPECT_EQ(read(path), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"zones.conf"});
}

TEST_F(AtomicFileTest, MissingDirectoryIsAnError) {
  auto written = writeFileAtomic(dir_ / "absent" / "file", "data", 0644);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("absent"), std::string::npos);
}

TEST_F(AtomicFileTest, ASymlinkIsFollowedAndKept) {
  fs::create_directories(dir_ / "real");
  std::ofstream(dir_ / "real" / "named.conf") << "old\n";
  ::chmod((dir_ / "real" / "named.conf").c_str(), 0644);
  // The link is relative, so it resolves against the directory holding the link, not the working
  // directory.
  fs::create_symlink("real/named.conf", dir_ / "link.conf");

  ASSERT_TRUE(writeFileAtomic(dir_ / "link.conf", "new\n", 0600));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.conf"));
  EXPECT_EQ(read(dir_ / "real" / "named.conf"), "new\n");
  EXPECT_EQ(modeOf(dir_ / "real" / "named.conf"), 0644u);
}

TEST_F(AtomicFileTest, EmptyContentsMakeAnEmptyFile) {
  ASSERT_TRUE(writeFileAtomic(dir_ / "empty", "", 0600));
  EXPECT_EQ(fs::file_size(dir_ / "empty"), 0u);
}

}  // namespace
}  // namespace quorvane::sys
