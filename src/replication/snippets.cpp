/*
 * Renders ready-to-paste secondary configuration from the settings and one TSIG key, as plain text
 * templates without any checks of their own. The same key name has to appear wherever a template
 * defines or refers to the key, and the results contain its secret in clear text.
 */
#include "replication/snippets.hpp"

#include <fmt/format.h>

namespace quorvane::replication {
namespace {

// "192.0.2.1 key "k"; 2001:db8::1 key "k";" for primaries lists.
std::string primaryList(const Settings& settings, const TsigKey& key) {
  std::string list;
  for (const auto& address : settings.primaryAddresses)
    list += fmt::format(" {} key \"{}\";", address, key.name);
  return list;
}

}  // namespace

BindSnippet bindSnippet(const Settings& settings, const TsigKey& key) {
  BindSnippet out;
  std::string primaries = primaryList(settings, key);
  // Doubled braces are fmt's escape for a literal one; "{{{} }}" is an opening brace, the list,
  // then a closing brace.
  out.options = fmt::format(
      "catalog-zones {{\n"
      "    zone \"{}\" default-primaries {{{} }};\n"
      "}};\n",
      settings.catalogZone, primaries);
  out.statements = keyStatement(key);
  // One server block per address, so that other requests to the primary are signed with this key
  // too.
  for (const auto& address : settings.primaryAddresses)
    out.statements +=
        fmt::format("server {} {{\n    keys {{ \"{}\"; }};\n}};\n", address, key.name);
  out.statements += fmt::format(
      "zone \"{0}\" {{\n"
      "    type secondary;\n"
      "    file \"{0}.db\";\n"
      "    primaries {{{1} }};\n"
      "}};\n",
      settings.catalogZone, primaries);
  return out;
}

std::string knotSnippet(const Settings& settings, const TsigKey& key) {
  std::string addresses;
  for (const auto& address : settings.primaryAddresses)
    addresses += (addresses.empty() ? "" : ", ") + address;
  // The numbered arguments repeat: {0} links the remote and the acl to the key, and {3} gives both
  // the same addresses.
  return fmt::format(
      "key:\n"
      "  - id: {0}\n"
      "    algorithm: {1}\n"
      "    secret: {2}\n"
      "\n"
      "remote:\n"
      "  - id: quorvane-primary\n"
      "    address: [{3}]\n"
      "    key: {0}\n"
      "\n"
      "acl:\n"
      "  - id: quorvane-notify\n"
      "    address: [{3}]\n"
      "    key: {0}\n"
      "    action: notify\n"
      "\n"
      "template:\n"
      "  - id: quorvane-member\n"
      "    master: quorvane-primary\n"
      "    acl: quorvane-notify\n"
      "\n"
      "zone:\n"
      "  - domain: {4}\n"
      "    master: quorvane-primary\n"
      "    acl: quorvane-notify\n"
      "    catalog-role: interpret\n"
      "    catalog-template: quorvane-member\n",
      key.name, key.algorithm, key.secret, addresses, settings.catalogZone);
}

}  // namespace quorvane::replication
