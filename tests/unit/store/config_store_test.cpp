/*
 * Checks the parser for KEY=value text and the store built on it, which reads config.env, lets
 * non-empty environment variables override it, and rewrites the whole file on a change. The
 * fixture gives each test its own root directory and paths. Most tests write a file, open a store
 * on it, change it, and then compare both what Get returns and what the file holds, since the two
 * can differ while an override is set.
 */
#include "store/config_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process_scratch.hpp"

namespace quorvane::config {
namespace {

namespace fs = std::filesystem;

fs::path scratchDir() {
  return test_support::processScratchDir();
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The mask keeps the set-id and sticky bits along with the permissions, so an unexpected special
// bit also fails a comparison.
mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets an environment variable for one scope. The destructor removes the variable and does not
// restore an earlier value, so use names that nothing else in the process relies on. The name is
// kept as a pointer and must outlive the object, as a literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(name_); }

 private:
  const char* name_;
};

class ConfigStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        scratchDir() /
        ("config-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run left behind. The root is not created again here, so a test can
    // check that opening a store creates nothing.
    fs::remove_all(root_);
    paths_ = HostPaths::rootedAt(root_);
  }

  // Replaces config.env with the given contents and opens a store on it. It may be called several
  // times in one test; a store opened earlier then has a file on disk that it did not load.
  std::unique_ptr<Store> open(const std::string& contents) {
    fs::create_directories(paths_.serviceDir);
    // The temporary stream closes at the end of this statement, so the contents are on disk before
    // the store reads them.
    std::ofstream(paths_.configFile(), std::ios::binary) << contents;
    auto store = Store::Open({}, paths_);
    EXPECT_TRUE(store) << store.error().message;
    return store ? std::move(*store) : nullptr;
  }

  fs::path root_;
  HostPaths paths_;
};

TEST(ConfigParse, LinesAreReadAsDocumented) {
  struct Case {
    std::string text, key, value;
  };
  // Only the first equals sign splits a line, so KEY=a=b gives a=b. Quotes, # and $ stay part of
  // the value, "export " stays part of the key, and of two lines with the same key the later one
  // wins.
  const Case cases[] = {
      {"KEY = value  \n", "KEY", "value"},
      {"KEY=\"quoted\"\n", "KEY", "\"quoted\""},
      {"KEY=a=b\n", "KEY", "a=b"},
      {"KEY=#value\n", "KEY", "#value"},
      {"KEY=v # not a comment\n", "KEY", "v # not a comment"},
      {"KEY=first\r\nKEY=windows\r\n", "KEY", "windows"},
      {"export KEY=x\n", "export KEY", "x"},
      {"KEY=$HOME\n", "KEY", "$HOME"},
      {"KEY=\n", "KEY", ""},
  };
  for (const auto& c : cases) {
    auto data = parseConfigText(c.text);
    // Makes begin() below valid, and shows that the repeated KEY gave a single entry.
    ASSERT_EQ(data.size(), 1u) << c.text;
    EXPECT_EQ(data.begin()->first, c.key) << c.text;
    EXPECT_EQ(data.begin()->second, c.value) << c.text;
  }
}

TEST(ConfigParse, CommentsBlankLinesAndLinesWithoutEqualsAreSkipped) {
  EXPECT_TRUE(parseConfigText("# KEY=x\n   # KEY=y\n\n   \nno equals here\n").empty());
}

TEST_F(ConfigStoreTest, MissingFileGivesAnEmptyStoreAndCreatesNothing) {
  auto store = Store::Open({}, paths_);
  ASSERT_TRUE(store) << store.error().message;
  EXPECT_EQ((*store)->Get("MOUNT_POINT"), "");
  EXPECT_EQ((*store)->Path(), paths_.configFile());
  EXPECT_FALSE(fs::exists(paths_.serviceDir));
}

TEST_F(ConfigStoreTest, UnreadableFileFailsConstruction) {
  // A directory cannot be read as a file even by root, so this works where taking away permissions
  // might not.
  fs::create_directories(paths_.configFile());  // a directory in the file's place
  auto store = Store::Open({}, paths_);
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().message.find("config.env"), std::string::npos) << store.error().message;
}

TEST_F(ConfigStoreTest, EnvironmentOverridesOnlyWhenNonEmpty) {
  auto store = open("QUORVANE_TEST_KEY=from-file\n");
  EXPECT_EQ(store->Get("QUORVANE_TEST_KEY"), "from-file");
  {
    ScopedEnv empty("QUORVANE_TEST_KEY", "");
    EXPECT_EQ(store->Get("QUORVANE_TEST_KEY"), "from-file");
  }
  ScopedEnv set("QUORVANE_TEST_KEY", "from-env");
  EXPECT_EQ(store->Get("QUORVANE_TEST_KEY"), "from-env");
  // The write succeeds although the environment hides its result: Get still returns from-env, so
  // the new value has to be looked for in the file.
  ASSERT_TRUE(store->Set("QUORVANE_TEST_KEY", "written"));
  EXPECT_EQ(store->Get("QUORVANE_TEST_KEY"), "from-env");
  EXPECT_NE(readText(paths_.configFile()).find("QUORVANE_TEST_KEY=written\n"), std::string::npos);
}

TEST_F(ConfigStoreTest, RewriteHasHeaderKnownKeysInOrderThenTheOthers) {
  // QUORVANE_TEST_DATA must be set to the directory that holds the test data.
  std::ifstream fixture(std::string(std::getenv("QUORVANE_TEST_DATA")) + "/core/hand-edited.env");
  std::stringstream text;
  text << fixture.rdbuf();
  auto store = open(text.str());
  // Overrides apply on reading only; a rewrite must not copy the environment into the file.
  ScopedEnv envOnly("QUORVANE_TEST_ENV_ONLY", "never-written");
  ASSERT_TRUE(store->Set("ADMIN_HASH", "$2a$10$abc"));
  // ADMIN_HASH stands in its fixed place between JWT_SECRET and MOUNT_POINT, not at the end, and
  // the unknown "export FOO" comes after the known keys.
  EXPECT_EQ(readText(paths_.configFile()),
            "# Quorvane DNS Manager Configuration\n"
            "# Managed by Quorvane DNS Manager - restart service after manual edits\n"
            "\n"
            "LISTEN_ADDR=:8084\n"
            "API_KEY=#not-a-comment\n"
            "JWT_SECRET=\"quoted secret\"\n"
            "ADMIN_HASH=$2a$10$abc\n"
            "MOUNT_POINT=/srv/zones\n"
            "BIND_KEY_DIR=/var/lib/keys\n"
            "export FOO=bar\n");
  // What was written loads back to the same values.
  auto reloaded = Store::Open({}, paths_);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ((*reloaded)->Get("JWT_SECRET"), "\"quoted secret\"");
  EXPECT_EQ((*reloaded)->Get("export FOO"), "bar");
}

TEST_F(ConfigStoreTest, ValuesWithLineBreaksAreRefusedAndNothingChanges) {
  auto store = open("ADMIN_USER=admin\n");
  const std::string before = readText(paths_.configFile());
  struct Case {
    std::vector<std::pair<std::string, std::string>> values;
  };
  // The first row would otherwise add an ADMIN_HASH line of its own. In the third, the valid
  // ADMIN_USER must not be applied either, because a batch is taken whole or not at all. A key
  // with an equals sign would be read back differently: A=B with value x becomes A with value B=x.
  const Case cases[] = {
      {{{"ADMIN_USER", "evil\nADMIN_HASH=x"}}},
      {{{"ADMIN_USER", "evil\r"}}},
      {{{"ADMIN_USER", "ok"}, {"MOUNT_POINT", "/data\n/zones"}}},
      {{{"BAD\nKEY", "x"}}},
      {{{"A=B", "x"}}},
      {{{"", "x"}}},
  };
  for (const auto& c : cases) {
    auto result = store->SetMany(c.values);
    EXPECT_FALSE(result) << c.values.back().first;
    EXPECT_EQ(store->Get("ADMIN_USER"), "admin");
    EXPECT_EQ(store->Get("ADMIN_HASH"), "");
    EXPECT_EQ(store->Get("MOUNT_POINT"), "");
    EXPECT_EQ(readText(paths_.configFile()), before);
  }
}

TEST_F(ConfigStoreTest, NewFileIsPrivateAndExistingModeIsKept) {
  auto store = Store::Open({}, paths_);
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->SetMany({{"SETUP_COMPLETE", "true"}, {"ADMIN_USER", "root"}}));
  EXPECT_EQ(modeOf(paths_.configFile()), 0600u);
  EXPECT_EQ(modeOf(paths_.serviceDir), 0755u);

  ::chmod(paths_.configFile().c_str(), 0640);
  // The rewrite puts a new file in the old one's place, so the mode set by hand has to be carried
  // over.
  ASSERT_TRUE((*store)->Set("ADMIN_USER", "admin"));
  EXPECT_EQ(modeOf(paths_.configFile()), 0640u);
  auto text = readText(paths_.configFile());
  // The two keys were passed the other way round; the file uses its own order.
  EXPECT_NE(text.find("ADMIN_USER=admin\nSETUP_COMPLETE=true\n"), std::string::npos) << text;
}

TEST_F(ConfigStoreTest, FileElsewhereStillCreatesTheServiceDirectory) {
  fs::create_directories(root_ / "elsewhere");
  auto store = Store::Open(root_ / "elsewhere" / "custom.env", paths_);
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->Set("MOUNT_POINT", "/data/zones"));
  EXPECT_TRUE(fs::is_directory(paths_.serviceDir));
  EXPECT_FALSE(fs::exists(paths_.configFile()));
  EXPECT_NE(readText(root_ / "elsewhere" / "custom.env").find("MOUNT_POINT=/data/zones\n"),
            std::string::npos);
}

TEST_F(ConfigStoreTest, FailedWriteIsReportedAndChangesNothing) {
  // A missing file opens as an empty store, so the missing directory shows only when something is
  // written.
  auto store = Store::Open(root_ / "missing-dir" / "config.env", paths_);
  ASSERT_TRUE(store);
  auto result = (*store)->Set("MOUNT_POINT", "/srv");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("missing-dir"), std::string::npos);
  EXPECT_EQ(result.error().kind, ErrorKind::Internal);
  EXPECT_EQ((*store)->Get("MOUNT_POINT"), "") << "a value the file does not hold is not in force";

  auto kept = open("MOUNT_POINT=/data/zones\nADMIN_USER=admin\n");
  std::string before = readText(paths_.configFile());
  // The real file is kept aside and a directory takes its name, because a rename cannot put a file
  // over a directory.
  fs::rename(paths_.configFile(), root_ / "aside");
  fs::create_directory(paths_.configFile());  // the replacing rename fails
  ASSERT_FALSE(kept->SetMany({{"MOUNT_POINT", "/srv"}, {"ADMIN_HASH", "$2a$10$x"}}));
  EXPECT_EQ(kept->Get("MOUNT_POINT"), "/data/zones");
  // ADMIN_USER is already set, so this would turn true if the hash from the failed batch had
  // stayed in memory.
  EXPECT_FALSE(kept->HasAdminSetup());
  fs::remove(paths_.configFile());
  fs::rename(root_ / "aside", paths_.configFile());
  EXPECT_EQ(readText(paths_.configFile()), before);
}

TEST_F(ConfigStoreTest, ConcurrentWritersNeverLoseOrMixLines) {
  auto store = Store::Open({}, paths_);
  ASSERT_TRUE(store);
  std::vector<std::thread> writers;
  // Four threads write 25 keys each, all different, so 100 entries must remain. Each value is one
  // letter repeated 200 times, so a cut or joined line shows in its length.
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&store, t] {
      for (int i = 0; i < 25; ++i) {
        auto key = "QUORVANE_T" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_TRUE((*store)->Set(key, std::string(200, static_cast<char>('a' + t))));
      }
    });
  }
  for (auto& w : writers) w.join();
  auto data = parseConfigText(readText(paths_.configFile()));
  EXPECT_EQ(data.size(), 100u);
  for (const auto& [key, value] : data) EXPECT_EQ(value.size(), 200u) << key;
  // config.env must be the only entry, with no temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(paths_.serviceDir), fs::directory_iterator()), 1);
}

TEST_F(ConfigStoreTest, AdminSetupNeedsUserAndHash) {
  struct Case {
    std::string text;
    bool expected;
  };
  // An empty user counts the same as a missing one.
  const Case cases[] = {
      {"ADMIN_USER=admin\nADMIN_HASH=$2a$10$x\n", true},
      {"ADMIN_USER=admin\n", false},
      {"ADMIN_HASH=$2a$10$x\n", false},
      {"ADMIN_USER=\nADMIN_HASH=$2a$10$x\n", false},
  };
  for (const auto& c : cases) EXPECT_EQ(open(c.text)->HasAdminSetup(), c.expected) << c.text;
}

TEST_F(ConfigStoreTest, SSLConfigDefaultsAndValues) {
  // Only the lower-case "true" switches SSL on; TRUE leaves it off, and the other fields fall back
  // to their defaults.
  auto defaults = open("SSL_ENABLED=TRUE\n")->GetSSLConfig();
  EXPECT_FALSE(defaults.enabled);
  EXPECT_EQ(defaults.listenAddr, ":8085");
  EXPECT_EQ(defaults.certPath, paths_.certFile().string());
  EXPECT_EQ(defaults.keyPath, paths_.keyFile().string());

  auto set = open("SSL_ENABLED=true\nSSL_LISTEN_ADDR=:443\nCERT_PATH=/c.pem\nKEY_PATH=/k.pem\n")
                 ->GetSSLConfig();
  EXPECT_TRUE(set.enabled);
  EXPECT_EQ(set.listenAddr, ":443");
  EXPECT_EQ(set.certPath, "/c.pem");
  EXPECT_EQ(set.keyPath, "/k.pem");

  // The configuration path lies under the scratch root and does not exist, so the production
  // default paths show without reading the host's own configuration. Nothing is set here, so
  // nothing is written under /etc.
  auto production = Store::Open(root_ / "absent.env", HostPaths::production());
  ASSERT_TRUE(production);
  EXPECT_EQ((*production)->GetSSLConfig().certPath, "/etc/quorvane-dns-manager/certs/server.crt");
  EXPECT_EQ((*production)->GetSSLConfig().keyPath, "/etc/quorvane-dns-manager/certs/server.key");
}

}  // namespace
}  // namespace quorvane::config
