/*
 * Runs set-up, login and password change against the configuration store, which holds the user
 * name, password hash and signing key. Set-up checks and writes under one mutex. Login puts a
 * stamp made from the stored hash into its token, and authentication compares that stamp with the
 * current one, which ties a token to the password it was issued under.
 */
#include "access/admin_account.hpp"

#include "access/jwt.hpp"
#include "access/password.hpp"

namespace quorvane::access {
namespace {

// A bcrypt hash of the same cost as real ones, of a password nobody uses.
constexpr std::string_view kDummyHash =
    "$2b$10$cfWU1V0M9v5rzZ0kf/IFYOUcir1BOtYBPvw3kIgSG9i6lJJx6bMP.";

}  // namespace

SetupOutcome AdminAccount::setUp(std::string_view user, std::string_view password) {
  std::lock_guard lock(setupMutex_);
  // Checked under the lock; otherwise two first calls could both find no account and both write
  // one.
  if (configured()) return SetupOutcome::AlreadyConfigured;
  // Lengths count bytes, not characters: two accented letters in UTF-8 take 4 bytes and pass the
  // minimum of 3.
  if (user.size() < kMinUsernameBytes) return SetupOutcome::UsernameTooShort;
  if (user.size() > kMaxUsernameBytes) return SetupOutcome::UsernameTooLong;
  if (password.size() < kMinPasswordBytes) return SetupOutcome::PasswordTooShort;
  auto hash = hashPassword(password);
  if (!hash) return SetupOutcome::HashFailed;
  // One write: the account and the set-up-complete marker stand or fall together.
  if (!config_.SetMany(
          {{"ADMIN_USER", std::string(user)}, {"ADMIN_HASH", *hash}, {"SETUP_COMPLETE", "true"}})) {
    return SetupOutcome::SaveFailed;
  }
  return SetupOutcome::Created;
}

bool AdminAccount::configuredAfterPendingSetUp() {
  // Waits for a running setUp to finish, so its write is seen.
  std::lock_guard lock(setupMutex_);
  return configured();
}

std::expected<std::string, LoginFailure> AdminAccount::login(std::string_view user,
                                                             std::string_view password,
                                                             SysNanos now) const {
  std::string admin = config_.Get("ADMIN_USER");
  std::string hash = config_.Get("ADMIN_HASH");
  if (admin.empty() || hash.empty()) return std::unexpected(LoginFailure::NotConfigured);
  if (user != admin) {
    // Costs what a wrong password costs, so timing does not reveal the name;
    // the result is meaningless by design.
    (void)verifyPassword(password, kDummyHash);
    return std::unexpected(LoginFailure::UnknownUser);
  }
  if (!verifyPassword(password, hash)) return std::unexpected(LoginFailure::WrongPassword);
  std::string key = config_.Get("JWT_SECRET");
  // Uses the hash just verified rather than a fresh read. If the password changes meanwhile, the
  // token carries the old stamp.
  auto token = signLoginToken(user, key, now, passwordStamp(hash, key));
  if (!token) return std::unexpected(LoginFailure::SigningFailed);
  return std::move(*token);
}

PasswordChangeOutcome AdminAccount::changePassword(std::string_view current,
                                                   std::string_view replacement) {
  std::string hash = config_.Get("ADMIN_HASH");
  if (hash.empty()) return PasswordChangeOutcome::NoAccount;
  // Comes before the length check, so a caller without the current password learns nothing else.
  if (!verifyPassword(current, hash)) return PasswordChangeOutcome::WrongCurrentPassword;
  if (replacement.size() < kMinPasswordBytes) return PasswordChangeOutcome::NewPasswordTooShort;
  auto newHash = hashPassword(replacement);
  if (!newHash) return PasswordChangeOutcome::HashFailed;
  if (!config_.Set("ADMIN_HASH", *newHash)) return PasswordChangeOutcome::SaveFailed;
  return PasswordChangeOutcome::Changed;
}

}  // namespace quorvane::access
