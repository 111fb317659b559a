#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "authed_call.hpp"
#include "zones/metadata.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class DnssecEndpoints : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    keyDir = root / "keys";
    std::filesystem::create_directories(keyDir);
    startAuthed("BIND_KEY_DIR=" + keyDir.string() + "\n");
    createZone(
        R"({"name":"example.com","nameserver":"ns1.example.net","admin_email":"hostmaster@example.net"})");
  }

  std::vector<std::string> auditActions() {
    std::vector<std::string> actions;
    for (const auto& entry : auditLog->Tail(100).value_or(std::vector<audit::Entry>{}))
      actions.push_back(entry.action + " " + entry.zone);
    return actions;
  }

  void keygen(std::vector<std::string> extra) {
    std::vector<std::string> argv = {"dnssec-keygen",   "-q", "-a",
                                     "ECDSAP256SHA256", "-K", keyDir.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.emplace_back("example.com");
    auto ran = sys::run({.argv = argv, .capture = sys::Capture::Combined});
    ASSERT_TRUE(ran && ran->ok());
  }

  std::filesystem::path keyDir;
};

TEST_F(DnssecEndpoints, StatusFollowsTheFlagAndTheKeyFiles) {
  EXPECT_EQ(authed("GET", "/api/v1/dnssec/example.com").body,
            R"({"zone":"example.com","enabled":false,"keys":null,"ds_records":null,"key_dir":")" +
                keyDir.string() + R"("})");
  ASSERT_TRUE(zones::SetDNSSEC(mount, "example.com", true));
  auto waiting = object(authed("GET", "/api/v1/dnssec/example.com"));
  EXPECT_EQ(waiting["policy"].as_string(), "default");
  EXPECT_TRUE(waiting["keys"].as_array().empty());
  EXPECT_TRUE(waiting["ds_records"].is_null());
  EXPECT_THAT(std::string(waiting["note"].as_string()), HasSubstr("hasn't generated keys yet"));

  keygen({"-fKSK"});
  keygen({});
  auto signing = object(authed("GET", "/api/v1/dnssec/example.com"));
  EXPECT_FALSE(signing.contains("note"));
  auto& keys = signing["keys"].as_array();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].as_object().at("role").as_string(), "KSK");
  EXPECT_EQ(keys[1].as_object().at("role").as_string(), "ZSK");
  EXPECT_EQ(keys[1].as_object().at("inactive").as_string(), "0001-01-01T00:00:00Z");
  auto& ds = signing["ds_records"].as_array();
  ASSERT_EQ(ds.size(), 1u);
  EXPECT_EQ(ds[0].as_object().at("tag"), keys[0].as_object().at("tag"));
  EXPECT_EQ(ds[0].as_object().at("digest_algorithm").as_int64(), 2);

  EXPECT_EQ(authed("GET", "/api/v1/dnssec/missing.example").status, 404);
}

TEST_F(DnssecEndpoints, EnableAndDisableSwitchTheDeclarationOnce) {
  auto enabled = authed("POST", "/api/v1/dnssec/example.com");
  EXPECT_EQ(enabled.status, 200);
  EXPECT_EQ(enabled.body, R"({"message":"DNSSEC signing enabled","zone":"example.com"})");
  EXPECT_THAT(readText(mount / "zones.conf"), HasSubstr("dnssec-policy \"default\";"));
  auto twice = authed("POST", "/api/v1/dnssec/example.com");
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(
      twice.body,
      R"({"code":"DNSSEC_ALREADY_ENABLED","detail":"example.com","error":"DNSSEC already enabled for this zone"})");

  systemctlExits(1);
  auto disabled = authed("DELETE", "/api/v1/dnssec/example.com");
  EXPECT_EQ(disabled.status, 200);
  EXPECT_THAT(std::string(object(disabled)["warning"].as_string()), HasSubstr("exit status 1"));
  EXPECT_THAT(readText(mount / "zones.conf"), Not(HasSubstr("dnssec-policy")));
  EXPECT_EQ(authed("DELETE", "/api/v1/dnssec/example.com").status, 409);
  EXPECT_THAT(auditActions(),  // newest first
              ElementsAre("DNSSEC_DISABLE example.com", "DNSSEC_ENABLE example.com",
                          "CREATE_ZONE example.com"));
}

TEST_F(DnssecEndpoints, FailedDeclarationsRewriteRollsTheFlagBack) {
  // A directory where zones.conf should be: the rewrite cannot replace it.
  std::filesystem::remove(mount / "zones.conf");
  std::filesystem::create_directories(mount / "zones.conf/blocked");
  auto refused = authed("POST", "/api/v1/dnssec/example.com");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(object(refused)["error"].as_string(), "failed to update zones.conf (rolled back)");
  EXPECT_FALSE(zones::IsDNSSECEnabled(mount, "example.com"));
}

}  // namespace
}  // namespace quorvane::testing
