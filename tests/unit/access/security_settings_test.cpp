/*
 * Checks how security settings are loaded, validated, saved and kept in memory. The fixture points
 * a Store at a path inside a fresh scratch directory; tests open it, call Set and Get, and compare
 * memory with the file on disk. Set checks and normalises its input, while loading keeps the
 * file's numbers as they are. When Set fails, neither Get nor the file may change.
 */
#include "access/security_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "access/security_settings_json.hpp"
#include "scratch_dir.hpp"

namespace quorvane::security {
namespace {

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class SecuritySettingsTest : public ::testing::Test {
 protected:
  // The parent directories do not exist yet: writeFile makes them for tests that need a file, and
  // otherwise Set has to.
  std::filesystem::path file() const {
    return dir.path() / "etc/quorvane-dns-manager/security.json";
  }
  void writeFile(std::string_view text) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file()) << text;
  }
  std::unique_ptr<Store> open() {
    auto store = Store::Open(file());
    EXPECT_TRUE(store) << (store ? "" : store.error().message);
    return store ? std::move(*store) : nullptr;
  }
  testing::ScratchDir dir;
};

TEST_F(SecuritySettingsTest, DefaultsWithoutAFile) {
  Settings s = open()->Get();
  EXPECT_TRUE(s.rateLimitEnabled);
  EXPECT_EQ(s.rateLimitLogin, 5);
  EXPECT_EQ(s.rateLimitAPI, 60);
  EXPECT_FALSE(s.firewallEnabled);
  // By default these lists are present, whereas Settings::empty() leaves them unset, which the
  // file shows as null.
  ASSERT_TRUE(s.adminLoginWhitelist && s.apiKeyWhitelist && s.firewallAllowedIPs);
  EXPECT_TRUE(s.adminLoginWhitelist->empty());
}

TEST_F(SecuritySettingsTest, SetNormalisesLimitsAndWritesTheFile) {
  auto store = open();
  // Starts from false, 0 and unset rather than from the defaults, so the untouched login limit
  // goes in as 0 and comes out as 5.
  Settings update = Settings::empty();
  update.rateLimitAPI = 120;
  update.adminLoginWhitelist = std::vector<std::string>{"10.0.0.0/8", ""};
  ASSERT_TRUE(store->Set(update));
  Settings s = store->Get();
  EXPECT_FALSE(s.rateLimitEnabled);
  EXPECT_EQ(s.rateLimitLogin, 5) << "0 becomes the default";
  EXPECT_EQ(s.rateLimitAPI, 120);
  EXPECT_EQ(*s.adminLoginWhitelist, (std::vector<std::string>{"10.0.0.0/8", ""}));

  // The exact text is compared: members in fixed order, two-space indent, and no newline at the
  // end.
  EXPECT_EQ(readText(file()),
            "{\n"
            "  \"rate_limit_enabled\": false,\n"
            "  \"rate_limit_login\": 5,\n"
            "  \"rate_limit_api\": 120,\n"
            "  \"admin_login_whitelist\": [\n"
            "    \"10.0.0.0/8\",\n"
            "    \"\"\n"
            "  ],\n"
            "  \"api_key_whitelist\": null,\n"
            "  \"firewall_enabled\": false,\n"
            "  \"firewall_allowed_ips\": null,\n"
            "  \"trusted_proxies\": null,\n"
            "  \"metrics_allowed_ips\": null\n"
            "}");
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  // Read and write for the owner and nothing else; 07777 keeps the permission bits and drops the
  // file type.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(open()->Get().rateLimitAPI, 120);
}

TEST_F(SecuritySettingsTest, ABadEntryIsRefusedAndChangesNothing) {
  auto store = open();
  struct Case {
    // Pointer to member, so one loop can put the bad entry into a different list per case.
    AddressList Settings::*list;
    std::string entry;
    std::string message;
  };
  const std::vector<Case> cases = {
      {&Settings::firewallAllowedIPs, "10.0.0", "invalid IP/CIDR \"10.0.0\""},
      {&Settings::apiKeyWhitelist, "10.0.0.0/33", "invalid IP/CIDR \"10.0.0.0/33\""},
      {&Settings::adminLoginWhitelist, "a\"b\n", "invalid IP/CIDR \"a\\\"b\\n\""},
  };
  for (const auto& c : cases) {
    Settings update = Settings::empty();
    // A valid entry comes first, so checking just the first one would not be enough.
    update.*c.list = std::vector<std::string>{"192.0.2.1", c.entry};
    auto result = store->Set(update);
    ASSERT_FALSE(result) << c.entry;
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().kind, ErrorKind::Invalid);
  }
  // The refused updates had this flag off; true shows the defaults are still in force.
  EXPECT_TRUE(store->Get().rateLimitEnabled);
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SecuritySettingsTest, AFailedWriteLeavesTheSettingsInForce) {
  auto store = open();
  Settings first = Settings::empty();
  first.rateLimitLogin = 9;
  ASSERT_TRUE(store->Set(first));
  std::string before = readText(file());
  std::filesystem::rename(file(), file().string() + ".aside");
  std::filesystem::create_directory(file());  // the replacing rename fails

  Settings second = first;
  second.firewallEnabled = true;
  second.firewallAllowedIPs = std::vector<std::string>{"192.0.2.0/24"};
  auto result = store->Set(second);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::Internal);
  // Set must not put the new values in force when the write has failed.
  EXPECT_FALSE(store->Get().firewallEnabled);
  EXPECT_EQ(store->Get().rateLimitLogin, 9);

  // remove works on a directory that is empty, so a leftover inside it would fail the test here.
  std::filesystem::remove(file());
  std::filesystem::rename(file().string() + ".aside", file());
  EXPECT_EQ(readText(file()), before);
}

TEST_F(SecuritySettingsTest, FileValuesLoadOverDefaultsWithoutNormalising) {
  writeFile(R"({"rate_limit_login": 0, "api_key_whitelist": ["192.0.2.7"], "unknown": true})");
  Settings s = open()->Get();
  // Loading keeps the 0 that Set would have turned into 5. Missing members take their defaults,
  // and the unknown one is ignored.
  EXPECT_EQ(s.rateLimitLogin, 0);
  EXPECT_EQ(s.rateLimitAPI, 60);
  EXPECT_TRUE(s.rateLimitEnabled);
  EXPECT_EQ(*s.apiKeyWhitelist, std::vector<std::string>{"192.0.2.7"});
}

TEST_F(SecuritySettingsTest, UnreadableFilesFailToOpen) {
  // Broken JSON, a top level that is not an object, and members of the wrong type; a fraction or a
  // string does not pass as an integer.
  for (std::string_view bad : {"{", "[]", R"({"rate_limit_login": "5"})",
                               R"({"rate_limit_login": 5.5})", R"({"rate_limit_enabled": 1})",
                               R"({"api_key_whitelist": [1]})", R"({"api_key_whitelist": "x"})"}) {
    writeFile(bad);
    EXPECT_FALSE(Store::Open(file())) << bad;
  }
}

TEST(SecuritySettingsJson, AnUpdateLeavesOutMembersAsEmpty) {
  // The second argument supplies the members that the text leaves out.
  auto decoded =
      decodeSettings(R"({"rate_limit_api": 30, "firewall_allowed_ips": []})", Settings::empty());
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->rateLimitEnabled);
  EXPECT_EQ(decoded->rateLimitLogin, 0);
  EXPECT_EQ(decoded->rateLimitAPI, 30);
  // Unset and empty differ: the absent list is null, the [] one is present with no entries.
  EXPECT_FALSE(decoded->adminLoginWhitelist);
  ASSERT_TRUE(decoded->firewallAllowedIPs);
  EXPECT_TRUE(decoded->firewallAllowedIPs->empty());
}

}  // namespace
}  // namespace quorvane::security
