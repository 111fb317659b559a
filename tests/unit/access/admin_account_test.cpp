#include "access/admin_account.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "access/jwt.hpp"
#include "access/password.hpp"
#include "scratch_dir.hpp"

namespace quorvane::access {
namespace {

const SysNanos kNow = SysNanos(std::chrono::seconds(1700000000));

class AdminAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto paths = HostPaths::rootedAt(dir.path());
    auto opened = config::Store::Open(paths.configFile(), paths);
    ASSERT_TRUE(opened) << opened.error().message;
    config = std::move(*opened);
    ASSERT_TRUE(config->Set("JWT_SECRET", "a-long-signing-secret"));
    account = std::make_unique<AdminAccount>(*config);
  }
  testing::ScratchDir dir;
  std::unique_ptr<config::Store> config;
  std::unique_ptr<AdminAccount> account;
};

TEST_F(AdminAccountTest, SetupChecksLengthsInBytes) {
  struct Case {
    std::string user, password;
    SetupOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"ab", "long enough", SetupOutcome::UsernameTooShort},
      {"\xc3\xa9", "long enough", SetupOutcome::UsernameTooShort},
      {"abc", "seven77", SetupOutcome::PasswordTooShort},
      {"abc", std::string(73, 'p'), SetupOutcome::HashFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(account->setUp(c.user, c.password), c.outcome) << c.user << " / " << c.password;
    EXPECT_FALSE(account->configured());
  }
  EXPECT_EQ(account->setUp("abc", "eight888"), SetupOutcome::Created);
  EXPECT_TRUE(account->configured());
  EXPECT_EQ(config->Get("ADMIN_USER"), "abc");
  EXPECT_EQ(config->Get("SETUP_COMPLETE"), "true");
  EXPECT_TRUE(config->Get("ADMIN_HASH").starts_with("$2a$10$"));
  EXPECT_EQ(account->setUp("other", "whatever1"), SetupOutcome::AlreadyConfigured);
}

TEST_F(AdminAccountTest, OfTwoConcurrentSetupsOnlyOneCreatesTheAccount) {
  std::atomic<int> created{0}, refused{0};
  std::vector<std::thread> threads;
  for (std::string user : {"alice", "bobby"}) {
    threads.emplace_back([&, user] {
      auto outcome = account->setUp(user, "password-" + user);
      (outcome == SetupOutcome::Created ? created : refused)++;
      EXPECT_TRUE(outcome == SetupOutcome::Created || outcome == SetupOutcome::AlreadyConfigured);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(refused, 1);
  std::string user = config->Get("ADMIN_USER");
  EXPECT_TRUE(verifyPassword("password-" + user, config->Get("ADMIN_HASH")));
}

TEST_F(AdminAccountTest, LoginOutcomes) {
  EXPECT_EQ(account->login("admin", "password1", kNow).error(), LoginFailure::NotConfigured);
  ASSERT_EQ(account->setUp("admin", "password1"), SetupOutcome::Created);
  EXPECT_EQ(account->login("Admin", "password1", kNow).error(), LoginFailure::UnknownUser);
  EXPECT_EQ(account->login("admin", "password2", kNow).error(), LoginFailure::WrongPassword);
  auto token = account->login("admin", "password1", kNow);
  ASSERT_TRUE(token);
  auto verified = verifyToken(*token, "a-long-signing-secret", kNow);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->subject, "admin");
  EXPECT_FALSE(verifyToken(*token, "a-long-signing-secret", kNow + kLoginTokenLifetime));
}

TEST_F(AdminAccountTest, LoginAcceptsA2yHashWrittenByAnotherTool) {
  // A hash made by python3's crypt module, given the 2y prefix htpasswd uses.
  ASSERT_TRUE(config->SetMany(
      {{"ADMIN_USER", "admin"},
       {"ADMIN_HASH", "$2y$10$LSLcOtXxLo2XOYgV6x6Cou8NemuE8U91oxfJt59NulxwbaxRTAdlC"}}));
  EXPECT_TRUE(account->login("admin", "correct horse", kNow));
}

TEST_F(AdminAccountTest, ChangePassword) {
  EXPECT_EQ(account->changePassword("x", "new-password"), PasswordChangeOutcome::NoAccount);
  ASSERT_EQ(account->setUp("admin", "old-password"), SetupOutcome::Created);
  EXPECT_EQ(account->changePassword("wrong-password", "new-password"),
            PasswordChangeOutcome::WrongCurrentPassword);
  EXPECT_EQ(account->changePassword("old-password", "short"),
            PasswordChangeOutcome::NewPasswordTooShort);
  EXPECT_EQ(account->changePassword("old-password", std::string(73, 'n')),
            PasswordChangeOutcome::HashFailed);
  EXPECT_EQ(account->changePassword("old-password", "new-password"),
            PasswordChangeOutcome::Changed);
  EXPECT_EQ(account->login("admin", "old-password", kNow).error(), LoginFailure::WrongPassword);
  EXPECT_TRUE(account->login("admin", "new-password", kNow));
}

TEST_F(AdminAccountTest, AnAccountOrPasswordTheFileCannotHoldIsNotInForce) {
  const std::filesystem::path file = config->Path();
  const std::filesystem::path aside = file.string() + ".aside";
  auto blockWrites = [&] {
    std::filesystem::rename(file, aside);
    std::filesystem::create_directory(file);  // the replacing rename fails
  };
  auto allowWrites = [&] {
    std::filesystem::remove(file);
    std::filesystem::rename(aside, file);
  };

  blockWrites();
  EXPECT_EQ(account->setUp("admin", "old-password"), SetupOutcome::SaveFailed);
  EXPECT_FALSE(account->configured());
  EXPECT_EQ(config->Get("SETUP_COMPLETE"), "");
  allowWrites();
  ASSERT_EQ(account->setUp("admin", "old-password"), SetupOutcome::Created);
  EXPECT_EQ(config->Get("SETUP_COMPLETE"), "true");

  blockWrites();
  EXPECT_EQ(account->changePassword("old-password", "new-password"),
            PasswordChangeOutcome::SaveFailed);
  allowWrites();
  EXPECT_TRUE(account->login("admin", "old-password", kNow));
  EXPECT_EQ(account->login("admin", "new-password", kNow).error(), LoginFailure::WrongPassword);
}

}  // namespace
}  // namespace quorvane::access
