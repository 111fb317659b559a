#pragma once
// The one human account: set-up, login and password change over the
// configuration store's ADMIN_USER and ADMIN_HASH.

#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "core/time_format.hpp"
#include "store/config_store.hpp"

namespace quorvane::access {

inline constexpr size_t kMinUsernameBytes = 3;
// Names longer than this are refused at set-up and login, so no request can
// write an arbitrarily long name into the audit log.
inline constexpr size_t kMaxUsernameBytes = 256;
inline constexpr size_t kMinPasswordBytes = 8;

enum class SetupOutcome {
  Created,
  AlreadyConfigured,
  UsernameTooShort,
  UsernameTooLong,
  PasswordTooShort,
  HashFailed,
  SaveFailed,
};

enum class LoginFailure { NotConfigured, UnknownUser, WrongPassword, SigningFailed };

enum class PasswordChangeOutcome {
  Changed,
  NoAccount,
  WrongCurrentPassword,
  NewPasswordTooShort,
  HashFailed,
  SaveFailed,
};

class AdminAccount {
 public:
  explicit AdminAccount(config::Store& config) : config_(config) {}

  bool configured() const { return config_.HasAdminSetup(); }

  // Whether the account exists once any set-up already under way has ended:
  // a later call sees what the serialized order of calls would show it.
  bool configuredAfterPendingSetUp();

  // Creates the account once; concurrent calls are serialized, so only the
  // first of them creates it and the others find it configured.
  SetupOutcome setUp(std::string_view user, std::string_view password);

  // A login token for the admin, signed with JWT_SECRET.
  std::expected<std::string, LoginFailure> login(std::string_view user, std::string_view password,
                                                 SysNanos now) const;

  PasswordChangeOutcome changePassword(std::string_view current, std::string_view replacement);

 private:
  config::Store& config_;
  std::mutex setupMutex_;
};

}  // namespace quorvane::access
