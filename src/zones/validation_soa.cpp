#include <algorithm>
#include <string>

#include "zones/validation.hpp"
#include "zones/validation_text.hpp"

namespace quorvane::validation {
namespace {

constexpr std::string_view kPlainMailbox =
    "Admin mailbox must be a plain mailbox (e.g. hostmaster@example.com)";

// Characters of an unquoted e-mail local part; none of them is syntax in a
// zone file once the dots are escaped in the SOA mailbox.
bool isLocalPartCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+/=?^_`{|}~.-").find(c) != std::string_view::npos;
}

// A mailbox domain or mailbox-name form: a host name in any letter case.
Result<void> mailboxName(std::string_view name) {
  if (name == "@") return fail(std::string(kPlainMailbox));
  return validateHostname(toLowerAscii(name));
}

}  // namespace

Result<void> Nameserver(std::string_view nameserver) {
  if (nameserver.empty()) return {};
  if (nameserver == "@") return fail("Primary name server must be a host name");
  // Letter case means nothing in a DNS name; files may well hold upper case.
  if (auto host = validateHostname(toLowerAscii(nameserver)); !host) {
    return failWrapped("Primary name server", host.error());
  }
  return {};
}

Result<void> AdminMailbox(std::string_view mailbox) {
  if (mailbox.empty()) return {};
  auto at = mailbox.find('@');
  if (at == std::string_view::npos) {
    if (auto name = mailboxName(mailbox); !name) return failWrapped("Admin mailbox", name.error());
    return {};
  }
  auto local = mailbox.substr(0, at);
  if (local.empty() || !std::all_of(local.begin(), local.end(), isLocalPartCharacter)) {
    return fail(std::string(kPlainMailbox));
  }
  if (auto domain = mailboxName(mailbox.substr(at + 1)); !domain) {
    return failWrapped("Admin mailbox domain", domain.error());
  }
  return {};
}

}  // namespace quorvane::validation
