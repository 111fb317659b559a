/*
 * Sends GET and PUT requests for the BIND options through the whole app and checks what each
 * leaves behind: the options file BIND reads, the separately stored options, the audit log and the
 * systemctl calls. An accepted PUT rewrites the managed options inside the existing file, passes
 * named-checkconf, is stored, audited and followed by a reload. When a step up to the storing
 * fails, the options file must be back to its old bytes, with no audit entry and no reload.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "authed_call.hpp"
#include "bind/bind_options.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// BIND's main file includes the options file, as the installer lays it out;
// the real named-checkconf judges every change.
class BindOptionsEndpoints : public AuthedApiFixture {
 protected:
  // The base SetUp has to come first because it creates bindDir, and the files have to be in place
  // before the app starts.
  void SetUp() override {
    AuthedApiFixture::SetUp();
    optionsFile = bindDir / "named.conf.options";
    // Replaces the named.conf written by the base fixture. That one has an options block of its
    // own, and BIND accepts only one.
    std::ofstream(bindDir / "named.conf") << "include \"" << optionsFile.string() << "\";\n";
    std::ofstream(optionsFile) << installerText;
    startAuthed();
  }

  // Newest first; a log that cannot be read counts as having no entries.
  std::vector<std::string> auditActions() {
    std::vector<std::string> actions;
    for (const auto& entry : auditLog->Tail(100).value_or(std::vector<audit::Entry>{}))
      actions.push_back(entry.action);
    return actions;
  }

  // Holds one option the save manages (directory) and one it does not (querylog), so a rewrite
  // shows both replacing and keeping.
  const std::string installerText =
      "// first options\noptions {\n    directory \"/var/cache/bind\";\n    querylog yes;\n};\n";
  std::filesystem::path optionsFile;
};

// The file meant here is the stored one. The options file for BIND exists, yet the answer is the
// defaults and not its contents.
TEST_F(BindOptionsEndpoints, GetAnswersTheDefaultsWithoutAFile) {
  auto got = authed("GET", "/api/v1/admin/bind-options");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body,
            R"({"check_names":"warn","hide_version":true,"forwarders":[],"forward_mode":"first",)"
            R"("allow_transfer":[],"notify_secondaries":false,"rate_limit_rps":0,)"
            R"("recursion_enabled":false,"allow_recursion":"none","minimal_responses":false})");

  // JSON that breaks off: a damaged stored file is an error and must not pass for a missing one,
  // which would give the defaults.
  std::ofstream(paths.bindOptionsFile()) << "[1,";
  auto broken = authed("GET", "/api/v1/admin/bind-options");
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(object(broken)["error"].as_string(), "failed to load bind options");
}

TEST_F(BindOptionsEndpoints, AcceptedChangeIsWrittenSavedAuditedAndReloaded) {
  auto put = authed("PUT", "/api/v1/admin/bind-options",
                    R"({"hide_version":true,"forwarders":["192.0.2.1","192.0.2.2 port 5353"],)"
                    R"("forward_mode":"only","allow_transfer":null,"rate_limit_rps":20})");
  EXPECT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(put.body, R"({"message":"bind options updated"})");
  // Fields absent from the PUT body take their zero value, not the defaults GET answers with, and
  // a null allow_transfer counts as empty.
  bind::BindOptions expected = bind::zeroOptions();
  expected.hide_version = true;
  expected.forwarders = {"192.0.2.1", "192.0.2.2 port 5353"};
  expected.forward_mode = "only";
  expected.rate_limit_rps = 20;
  // The managed options take the place of the old ones; the rest stays.
  EXPECT_EQ(readText(optionsFile), "// first options\noptions {\n" +
                                       bind::ManagedOptionLines("/var/cache/bind", expected) +
                                       "    querylog yes;\n};\n");
  EXPECT_EQ(authed("GET", "/api/v1/admin/bind-options").body.find(R"("forward_mode":"only")") !=
                std::string::npos,
            true);
  // One entry after a PUT and a GET: reading the options is not audited.
  EXPECT_THAT(auditActions(), ElementsAre("BIND_OPTIONS_UPDATE"));
  EXPECT_THAT(systemctlLog(), ElementsAre("reload named"));

  systemctlExits(1);
  // An empty object resets everything: the forwarders and the rate limit set above are gone from
  // the file afterwards.
  auto warned = authed("PUT", "/api/v1/admin/bind-options", "{}");
  EXPECT_EQ(warned.status, 200);
  EXPECT_THAT(std::string(object(warned)["warning"].as_string()), HasSubstr("exit status 1"));
  EXPECT_EQ(readText(optionsFile),
            "// first options\noptions {\n" +
                bind::ManagedOptionLines("/var/cache/bind", bind::zeroOptions()) +
                "    querylog yes;\n};\n");
}

// An administrator's own statements and options outlive every save; the
// whole configuration still passes the real named-checkconf (the PUT runs it).
TEST_F(BindOptionsEndpoints, HandWrittenStatementsSurviveASave) {
  // Mixes statements the save must keep with two it manages, recursion and allow-recursion. The
  // braces inside the comment after pid-file must not be taken for a block.
  const std::string handWritten =
      "# edited by hand\nacl \"internal\" { 192.0.2.0/24; };\n"
      "options {\n    directory \"/var/cache/bind\";\n"
      "    listen-on port 53 { 127.0.0.1; internal; };\n    listen-on-v6 { none; };\n"
      "    pid-file \"/run/named/named.pid\"; /* keep { this } */\n"
      "    dnssec-validation no;\n    querylog yes;\n    recursion yes;\n"
      "    allow-recursion { internal; };\n};\n"
      "logging { channel q { file \"/var/log/named/q.log\"; }; };\n";
  std::ofstream(optionsFile, std::ios::trunc) << handWritten;
  auto put =
      authed("PUT", "/api/v1/admin/bind-options", R"({"check_names":"fail","rate_limit_rps":20})");
  ASSERT_EQ(put.status, 200) << put.body;
  std::string text = readText(optionsFile);
  for (const char* kept :
       {"# edited by hand\nacl \"internal\" { 192.0.2.0/24; };\n",
        "    listen-on port 53 { 127.0.0.1; internal; };\n", "    listen-on-v6 { none; };\n",
        "    pid-file \"/run/named/named.pid\"; /* keep { this } */\n",
        "    dnssec-validation no;\n", "    querylog yes;\n",
        "logging { channel q { file \"/var/log/named/q.log\"; }; };\n"})
    EXPECT_THAT(text, HasSubstr(kept));
  EXPECT_THAT(text, HasSubstr("    check-names master fail;\n"));
  // The body does not mention recursion, so it is switched off and the handwritten "recursion yes"
  // goes, along with its allow-recursion list.
  EXPECT_THAT(text, HasSubstr("    recursion no;\n"));
  EXPECT_THAT(text, Not(HasSubstr("recursion yes")));
  EXPECT_THAT(text, Not(HasSubstr("allow-recursion { internal; }")));

  // A file BIND could not read is not rewritten at all.
  std::ofstream(optionsFile, std::ios::trunc) << "options { listen-on { any; };\n";
  // The options block is never closed. The request itself is valid, so the answer is 409 for the
  // state of the file and not 400 with "invalid request".
  auto broken = authed("PUT", "/api/v1/admin/bind-options", "{}");
  EXPECT_EQ(broken.status, 409) << broken.body;
  EXPECT_EQ(object(broken)["error"].as_string(), "failed to write options file");
  EXPECT_EQ(readText(optionsFile), "options { listen-on { any; };\n");
}

TEST_F(BindOptionsEndpoints, RejectedValuesChangeNothing) {
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  // The first four are refused as requests, among them values that would end their own statement
  // and begin another. The last is well formed, and only named-checkconf turns it down, after
  // which the file is put back.
  const Case cases[] = {
      {"not json", 400, "invalid request"},
      {R"({"hide_version":"yes"})", 400, "invalid request"},
      {R"({"forwarders":["192.0.2.1; }; include \"/etc/shadow\"; options {"]})", 400,
       "invalid request"},
      {R"({"check_names":"warn; recursion yes"})", 400, "invalid request"},
      {R"({"rate_limit_rps":5000})", 400, "named-checkconf failed — options file reverted"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto put = authed("PUT", "/api/v1/admin/bind-options", c.body);
    EXPECT_EQ(put.status, c.status) << put.body;
    auto body = object(put);
    EXPECT_EQ(body["error"].as_string(), c.error);
    EXPECT_FALSE(body["detail"].as_string().empty());
    EXPECT_EQ(readText(optionsFile), installerText);  // byte for byte
  }
  // Sent once more to look at the code and at BIND's own reason, the upper bound of 1000.
  auto refused = object(authed("PUT", "/api/v1/admin/bind-options", R"({"rate_limit_rps":5000})"));
  EXPECT_EQ(refused["code"].as_string(), "BIND_CHECKCONF_FAILED");
  EXPECT_THAT(std::string(refused["detail"].as_string()), HasSubstr("5000 > 1000"));
  // Holds for all the PUTs above together: nothing was stored, audited or reloaded.
  EXPECT_FALSE(std::filesystem::exists(paths.bindOptionsFile()));
  EXPECT_THAT(auditActions(), IsEmpty());
  EXPECT_THAT(systemctlLog(), IsEmpty());
}

TEST_F(BindOptionsEndpoints, OptionsThatCannotBeSavedAreTakenBackFromBind) {
  // A directory in the stored file's place: saving fails after the check passed.
  std::filesystem::create_directories(paths.bindOptionsFile());
  // A rate of 20 is accepted in the other tests, so only the saving can fail here.
  auto put = authed("PUT", "/api/v1/admin/bind-options", R"({"rate_limit_rps":20})");
  EXPECT_EQ(put.status, 500) << put.body;
  auto body = object(put);
  EXPECT_EQ(body["error"].as_string(), "failed to save bind options — options file reverted");
  EXPECT_THAT(std::string(body["detail"].as_string()), HasSubstr(paths.bindOptionsFile().string()));
  EXPECT_EQ(readText(optionsFile), installerText);  // byte for byte
  EXPECT_THAT(auditActions(), IsEmpty());
  // The reload waits for the save, so BIND is never told to load options that were then taken
  // back.
  EXPECT_THAT(systemctlLog(), IsEmpty());
}

}  // namespace
}  // namespace quorvane::testing
