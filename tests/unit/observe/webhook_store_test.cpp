/*
 * Checks how the webhook Store keeps its list in memory and its JSON file in step, without
 * delivering anything. Each test opens the Store on a file in its own scratch directory, changes
 * it through Create and Delete, and then compares List, the raw file text and the reported errors.
 * Tests also alter the file behind the Store's back, by removing it, damaging it or putting a
 * directory in its place, to show when it is read or written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "core/host_paths.hpp"
#include "observe/webhook.hpp"
#include "observe/webhook_json.hpp"
#include "unit/access/scratch_dir.hpp"

namespace quorvane::webhooks {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

constexpr long long kNow = 1700000000;

class WebhookStore : public ::testing::Test {
 protected:
  void SetUp() override { file = HostPaths::rootedAt(scratch.path()).webhooksFile(); }

  std::unique_ptr<Store> open() {
    // The clock stands still at kNow, so a creation time can be compared exactly.
    auto opened = Store::Open(file, {.clock = [] { return SysNanos(std::chrono::seconds(kNow)); }});
    EXPECT_TRUE(opened) << opened.error().message;
    // Yields null after a failed open, with the failure already recorded.
    return opened ? std::move(*opened) : nullptr;
  }

  // A file that cannot be read comes back as empty text.
  std::string fileText() const {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
  }

  void writeFile(const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  testing::ScratchDir scratch;
  fs::path file;
};

TEST_F(WebhookStore, CreateWritesPrivateFileAndListMasksSecrets) {
  auto store = open();
  auto signed_ = store->Create("ops", "https://hooks.example/a", "s3cr3t", {"record.created"});
  ASSERT_TRUE(signed_) << signed_.error().message;
  auto plain = store->Create("all", "http://hooks.example/b", "", {});
  ASSERT_TRUE(plain) << plain.error().message;

  EXPECT_THAT(signed_->id, MatchesRegex("[0-9a-f]{16}"));
  EXPECT_NE(signed_->id, plain->id);
  // Create hands back the real secret, while List further down shows it masked.
  EXPECT_EQ(signed_->secret, "s3cr3t");
  EXPECT_EQ(signed_->createdAt, (Timestamp{SysNanos(std::chrono::seconds(kNow)), {}}));
  EXPECT_FALSE(signed_->lastTriggered);

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask keeps the permission bits together with setuid, setgid and sticky, so nothing but
  // plain owner read and write passes. The file needs this because it holds secrets in clear text.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_THAT(fileText(), HasSubstr(R"("secret": "s3cr3t")"));

  auto listed = store->List();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].secret, "***");
  // An empty secret stays empty and is not masked, so a listing still tells which webhooks sign
  // their deliveries.
  EXPECT_EQ(listed[1].secret, "");
  EXPECT_THAT(encodeListing(listed), Not(HasSubstr("s3cr3t")));

  // A fresh store reads back exactly what was created.
  store.reset();
  auto reopened = open();
  auto decoded = decodeList(fileText());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (std::vector<Webhook>{*signed_, *plain}));
  EXPECT_EQ(reopened->List(), listed);
}

TEST_F(WebhookStore, CreateRefusesEveryURLButHttpAndHttps) {
  auto store = open();
  struct Case {
    std::string url;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.1:9/x", true},
      {"https://hooks.example/x", true},
      {"HTTPS://hooks.example/x", true},
      {"file:///etc/shadow", false},
      {"gopher://127.0.0.1:25/_HELO", false},
      {"ftp://hooks.example/x", false},
      {"dict://127.0.0.1:11211/stats", false},
      {"hooks.example/x", false},
      {"", false},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    auto created = store->Create("n", c.url, "", {});
    EXPECT_EQ(created.has_value(), c.accepted) << c.url;
    if (!created) {
      EXPECT_EQ(created.error().message, "url must be an http or https URL");
    }
    expected += c.accepted ? 1 : 0;
    // Checked after each case, so a refused URL that was stored anyway is noticed at once. After
    // all nine cases the count is 3.
    EXPECT_EQ(store->List().size(), expected) << c.url;
  }
}

TEST_F(WebhookStore, DeleteRemovesAndReportsUnknownIDsWithoutWriting) {
  auto store = open();
  auto kept = store->Create("kept", "http://hooks.example/1", "", {});
  auto gone = store->Create("gone", "http://hooks.example/2", "", {});
  ASSERT_TRUE(kept && gone);
  ASSERT_TRUE(store->Delete(gone->id));
  ASSERT_EQ(store->List().size(), 1u);
  EXPECT_EQ(store->List()[0].id, kept->id);
  EXPECT_THAT(fileText(), Not(HasSubstr(gone->id)));

  // With the file out of the way, any write would create it again. That it is still absent after
  // the failed Delete proves that nothing was written.
  fs::remove(file);
  auto missing = store->Delete(gone->id);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "webhook not found");
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(WebhookStore, OpenReadsMissingAsEmptyAndRefusesDamagedFiles) {
  EXPECT_TRUE(open()->List().empty());
  // A hand-edited file with a null filter must open and read as having no filter.
  writeFile(R"([{"id":"0011223344556677","name":"n","url":"http://x/","events":null,)"
            R"("created_at":"2023-11-14T22:13:20Z"}])");
  auto store = open();
  ASSERT_EQ(store->List().size(), 1u);
  EXPECT_TRUE(store->List()[0].events.empty());

  // Cut off in the middle of an object. Open must fail and not start with an empty list, which the
  // next write would save over the damaged file.
  writeFile("[{\"id\": ");
  auto damaged = Store::Open(file);
  ASSERT_FALSE(damaged);
  // The message has to name the file, so that an administrator knows which one to repair.
  EXPECT_THAT(damaged.error().message, HasSubstr(file.string()));
}

TEST_F(WebhookStore, AFailedWriteChangesNothing) {
  auto store = open();
  auto kept = store->Create("kept", "http://hooks.example/", "", {});
  ASSERT_TRUE(kept);
  std::string before = fileText();
  // A directory in the file's place: the list cannot be written.
  fs::rename(file, file.string() + ".aside");
  // A directory blocks the write even for root, which removing write permission would not.
  fs::create_directory(file);

  auto created = store->Create("n", "http://hooks.example/", "", {});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, ErrorKind::Internal);
  // The webhook exists, so this Delete gets as far as writing and fails there. It must then still
  // be listed.
  auto deleted = store->Delete(kept->id);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().kind, ErrorKind::Internal);
  ASSERT_EQ(store->List().size(), 1u) << "no webhook is added or lost without the file";
  EXPECT_EQ(store->List()[0].id, kept->id);

  // Removing a directory this way works only if it is empty, so it also shows that the failed
  // writes left nothing inside.
  fs::remove(file);
  fs::rename(file.string() + ".aside", file);
  EXPECT_EQ(fileText(), before);
  auto missing = store->Delete("0123456789abcdef");
  ASSERT_FALSE(missing);
  // An unknown id is told apart from a failed write by its error kind: NotFound here, Internal
  // above.
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
  EXPECT_EQ(missing.error().message, "webhook not found");
}

}  // namespace
}  // namespace quorvane::webhooks
