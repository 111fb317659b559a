#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/server/bind_handlers.hpp"
#include "authed_call.hpp"

namespace quorvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class BindEndpoints : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }

  std::vector<std::string> auditActions() {
    std::vector<std::string> actions;
    auto entries = auditLog->Tail(100);
    EXPECT_TRUE(entries);
    for (const auto& entry : entries.value_or(std::vector<audit::Entry>{}))
      actions.push_back(entry.action);
    return actions;
  }
};

TEST_F(BindEndpoints, StatusFollowsSystemctl) {
  struct Case {
    int exit;
    std::string output, body;
  };
  const Case cases[] = {
      {0, "active\\n", R"({"name":"named","status":"running"})"},
      {3, "activating\\n", R"({"name":"named","status":"stopped","message":"activating"})"},
      {3, "inactive", R"({"name":"named","status":"stopped","message":"inactive"})"},
      {0, "failed", R"({"name":"named","status":"stopped","message":"failed"})"},
      {1, "", R"({"name":"named","status":"stopped"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    systemctlExits(c.exit, c.output);
    auto status = authed("GET", "/api/v1/bind/status");
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.body, c.body);
  }
  EXPECT_THAT(systemctlLog(), ::testing::Each("is-active named"));
  EXPECT_THAT(auditActions(), IsEmpty());
}

TEST_F(BindEndpoints, ReloadChecksTheConfigurationFirst) {
  auto reloaded = authed("POST", "/api/v1/bind/reload");
  EXPECT_EQ(reloaded.status, 200);
  EXPECT_EQ(reloaded.body, R"({"message":"BIND reloaded"})");
  EXPECT_THAT(systemctlLog(), ElementsAre("reload named"));
  EXPECT_THAT(auditActions(), ElementsAre("RELOAD_BIND"));
  EXPECT_EQ(auditLog->Tail(1)->front().user, "token:legacy");

  std::ofstream(bindDir / "named.conf") << "options { no-such-option yes; };\n";
  auto refused = authed("POST", "/api/v1/bind/reload");
  EXPECT_EQ(refused.status, 500);
  auto body = object(refused);
  EXPECT_EQ(body["error"].as_string(), "reload failed");
  EXPECT_EQ(body["code"].as_string(), "BIND_RELOAD_FAILED");
  EXPECT_THAT(std::string(body["detail"].as_string()), HasSubstr("no-such-option"));
  EXPECT_THAT(systemctlLog(), ElementsAre("reload named"));  // not run again
  EXPECT_THAT(auditActions(), ElementsAre("RELOAD_BIND"));
}

TEST_F(BindEndpoints, FailedReloadOrRestartIsNotAudited) {
  systemctlExits(1);
  auto reload = authed("POST", "/api/v1/bind/reload");
  EXPECT_EQ(reload.status, 500);
  EXPECT_EQ(reload.body,
            R"({"code":"BIND_RELOAD_FAILED","detail":"exit status 1","error":"reload failed"})");
  auto restart = authed("POST", "/api/v1/bind/restart");
  EXPECT_EQ(restart.status, 500);
  EXPECT_EQ(restart.body,
            R"({"code":"BIND_NOT_RUNNING","detail":"exit status 1","error":"restart failed"})");
  EXPECT_THAT(auditActions(), IsEmpty());
}

TEST_F(BindEndpoints, RestartSkipsTheCheck) {
  std::ofstream(bindDir / "named.conf") << "broken";
  auto restarted = authed("POST", "/api/v1/bind/restart");
  EXPECT_EQ(restarted.status, 200);
  EXPECT_EQ(restarted.body, R"({"message":"BIND restarted"})");
  EXPECT_THAT(systemctlLog(), ElementsAre("restart named"));
  EXPECT_THAT(auditActions(), ElementsAre("RESTART_BIND"));
}

TEST_F(BindEndpoints, ManagerRestartAnswersThenRestartsItsOwnUnit) {
  auto answered = authed("POST", "/api/v1/admin/restart-manager");
  EXPECT_EQ(answered.status, 200);
  EXPECT_EQ(answered.body, R"({"message":"restart initiated"})");
  EXPECT_THAT(auditActions(), ElementsAre("RESTART_MANAGER"));
  // The timer fires on its own thread; wait for its one call.
  for (int i = 0; i < 600 && systemctlLog().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(systemctlLog(), ElementsAre("restart quorvane-dns-manager"));
}

TEST_F(BindEndpoints, FailedSelfRestartIsLogged) {
  auto errors = root / "errors.log";
  int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto log = log::Logger::NewWithFormat("", fd, fd);
  systemctlExits(5);
  api::restartManagerUnit(*log);
  ::close(fd);
  EXPECT_THAT(readText(errors), HasSubstr("manager self-restart failed: exit status 5"));
  EXPECT_THAT(systemctlLog(), ElementsAre("restart quorvane-dns-manager"));
}

}  // namespace
}  // namespace quorvane::testing
