/*
 * Answers the admin account endpoints by reading two required texts from the body, handing them to
 * the AdminAccount and translating its outcome into a status and message. The account makes the
 * decisions; the handlers only map them and write the audit entries. Login records its own entries
 * through auditLogin, with the user name taken from the body, while ChangePassword goes through
 * auditRequest. The two error helpers differ in shape: one sends "error" alone, the other the
 * errResp body with an empty detail.
 */
#include "api/access/auth_handlers.hpp"

#include "api/common/audit_step.hpp"
#include "api/common/json_response.hpp"
#include "api/common/request_body.hpp"

namespace quorvane::api {
namespace {

using access::LoginFailure;
using access::PasswordChangeOutcome;
using access::SetupOutcome;

struct Pair {
  std::string first, second;
};

// Members are read in the order given and the first failure is returned, so when both are missing
// the error is about a.
Result<Pair> requiredPair(const http::Request& request, std::string_view a, std::string_view b) {
  auto body = RequestBody::parse(request.body);
  if (!body) return std::unexpected(body.error());
  auto first = body->text(a, Need::Required);
  if (!first) return std::unexpected(first.error());
  auto second = body->text(b, Need::Required);
  if (!second) return std::unexpected(second.error());
  return Pair{std::move(*first), std::move(*second)};
}

http::Response errorOnly(int status, std::string_view message) {
  return answer(status, {{"error", message}});
}

http::Response errorWithEmptyDetail(int status, std::string_view message) {
  return answer(status, errResp(message, std::string_view()));
}

void auditLogin(audit::Logger* log, const http::Request& request, std::string user,
                std::string_view action, std::string detail = {}) {
  // A null log switches auditing off without changing the answer.
  if (log == nullptr) return;
  log->Log(audit::Entry{.user = std::move(user),
                        .ip = request.clientAddress,
                        .action = std::string(action),
                        .detail = std::move(detail)});
}

}  // namespace

http::Response AuthStatus(const access::AdminAccount& account, const http::Request&) {
  return answer(200, {{"admin_configured", account.configured()}});
}

http::Response SetupAdmin(access::AdminAccount& account, const http::Request& request) {
  // Checked before the body is parsed, so once an account exists even a malformed request gets 409
  // and not 400.
  if (account.configured()) return errorOnly(409, "admin account already configured");
  auto input = requiredPair(request, "username", "password");
  if (!input) {
    // The account is asked once more before the body is blamed: if it was configured after the
    // first check, the caller still learns that with a 409.
    if (account.configuredAfterPendingSetUp()) {
      return errorOnly(409, "admin account already configured");
    }
    return errorOnly(400, input.error().message);
  }
  // There is no default branch, so a compiler can warn when an outcome is added but not handled
  // here. The return after the switch answers for a value that matches no case.
  switch (account.setUp(input->first, input->second)) {
    case SetupOutcome::Created: return answerMessage(200, "admin account created");
    // Can still happen after the check at the top, because another request may finish its set-up
    // in between.
    case SetupOutcome::AlreadyConfigured: return errorOnly(409, "admin account already configured");
    case SetupOutcome::UsernameTooShort:
      return errorOnly(400, "username must be at least 3 characters");
    case SetupOutcome::UsernameTooLong: return errorOnly(400, "username must be at most 256 bytes");
    case SetupOutcome::PasswordTooShort:
      return errorOnly(400, "password must be at least 8 characters");
    case SetupOutcome::HashFailed: return errorOnly(500, "failed to hash password");
    case SetupOutcome::SaveFailed: return errorOnly(500, "failed to save credentials");
  }
  return errorOnly(500, "failed to save credentials");
}

http::Response Login(const access::AdminAccount& account, audit::Logger* log,
                     const http::Request& request, SysNanos now) {
  auto input = requiredPair(request, "username", "password");
  // Every body error ends here, malformed JSON and a missing member alike, so the client sees one
  // code for all of them.
  if (!input) return answerCode(400, "username and password required", "CREDENTIALS_REQUIRED");
  // size() counts bytes, so a name with multi-byte characters reaches the limit with fewer
  // characters. The refusal comes before the password check and before any audit entry, which
  // keeps overlong names out of the log.
  if (input->first.size() > access::kMaxUsernameBytes)
    return errorOnly(400, "username must be at most 256 bytes");
  auto token = account.login(input->first, input->second, now);
  if (token) {
    auditLogin(log, request, input->first, "LOGIN");
    return answer(200, {{"token", *token}});
  }
  switch (token.error()) {
    case LoginFailure::NotConfigured:
      return answerCode(401, "admin account not configured", "SETUP_REQUIRED");
    // An unknown name and a wrong password get the same status, text and code, so the answer does
    // not reveal which names exist. Only the audit detail tells them apart; keep the two answers
    // identical when changing one.
    case LoginFailure::UnknownUser:
      auditLogin(log, request, input->first, "LOGIN_FAILED", "unknown username");
      return answerCode(401, "invalid credentials", "INVALID_CREDENTIALS");
    case LoginFailure::WrongPassword:
      auditLogin(log, request, input->first, "LOGIN_FAILED", "wrong password");
      return answerCode(401, "invalid credentials", "INVALID_CREDENTIALS");
    // Leaves the switch for the 500 below, as this is a server fault and not a refused login.
    case LoginFailure::SigningFailed: break;
  }
  return errorOnly(500, "token signing failed");
}

http::Response ChangePassword(access::AdminAccount& account, audit::Logger* log,
                              const http::Request& request) {
  auto input = requiredPair(request, "current_password", "new_password");
  if (!input) {
    return invalidAnswer("current_password and new_password required", input.error());
  }
  switch (account.changePassword(input->first, input->second)) {
    case PasswordChangeOutcome::Changed:
      // Only a completed change is audited here; the refusals below return without an entry.
      auditRequest(log, request, "CHANGE_PASSWORD");
      return answerMessage(200, "password changed");
    case PasswordChangeOutcome::NoAccount:
      return errorWithEmptyDetail(401, "no admin account configured");
    case PasswordChangeOutcome::WrongCurrentPassword:
      return answer(
          401, errResp("incorrect current password", std::string_view(), "WRONG_CURRENT_PASSWORD"));
    case PasswordChangeOutcome::NewPasswordTooShort:
      return errorWithEmptyDetail(400, "new password must be at least 8 characters");
    case PasswordChangeOutcome::HashFailed:
      return errorWithEmptyDetail(500, "failed to hash password");
    case PasswordChangeOutcome::SaveFailed: break;
  }
  return errorWithEmptyDetail(500, "failed to save password");
}

}  // namespace quorvane::api
