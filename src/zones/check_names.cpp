/*
 * Decides whether the names in a record or an SOA fit host-name rules. The public checks strip the
 * zone's trailing dot, pick the names to be tested and pass them to hostName, which makes each one
 * absolute, looks for the first bad label and builds the error. Since the absolute name is tested,
 * a bad label in the zone's own name is reported too. Names outside host-name positions pass
 * untested.
 */
#include "zones/check_names.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace quorvane::zones {
namespace {

bool isBorder(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isHostLabel(std::string_view label) {
  if (label.empty() || !isBorder(label.front()) || !isBorder(label.back())) return false;
  for (char c : label)
    if (!isBorder(c) && c != '-') return false;
  return true;
}

// The absolute name, without its trailing dot, as the writer puts it in the
// file: owners relative to the zone unless they end in a dot; targets
// relative only without any dot (see appendFqdn).
std::string absoluteName(std::string_view name, std::string_view zone, bool owner) {
  if (name == "@") return std::string(zone);
  if (name.ends_with('.')) return std::string(name.substr(0, name.size() - 1));
  // A dotted target counts as complete: in zone example.com the target mail.test stays mail.test,
  // while the owner mail.test becomes mail.test.example.com.
  if (!owner && name.find('.') != std::string_view::npos) return std::string(name);
  return fmt::format("{}.{}", name, zone);
}

// The first label that is not a host-name label, or nothing.
std::optional<std::string_view> badLabel(std::string_view name, bool wildcardOwner) {
  // Only a leading * of an owner is let through: *.example.com is tested as example.com, and a *
  // further in is a bad label.
  if (wildcardOwner && (name == "*" || name.starts_with("*.")))
    name.remove_prefix(name.size() > 1 ? 2 : 1);
  while (!name.empty()) {
    auto dot = name.find('.');
    std::string_view label = name.substr(0, dot);
    if (!isHostLabel(label)) return label;
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return std::nullopt;
}

Result<void> hostName(std::string_view field, std::string_view name, std::string_view zone,
                      std::string_view role, bool owner) {
  // badLabel returns a view into this string, so it must live until the message is built.
  std::string absolute = absoluteName(name, zone, owner);
  auto bad = badLabel(absolute, owner);
  if (!bad) return {};
  return fail(ErrorKind::Invalid,
              fmt::format("{}: {} is not a host name: label \"{}\" may hold only letters, digits "
                          "and inner hyphens as {} records (BIND's check-names refuses the zone)",
                          field, absolute, *bad, role));
}

bool isReverseZone(std::string_view zone) {
  // The dot in front of the suffix keeps a name such as myip6.arpa from matching.
  for (std::string_view suffix : {"in-addr.arpa", "ip6.arpa", "ip6.int"})
    if (zone == suffix || zone.ends_with(fmt::format(".{}", suffix))) return true;
  return false;
}

}  // namespace

Result<void> checkHostNames(std::string_view zone, std::string_view type, std::string_view name,
                            std::string_view value) {
  if (zone.ends_with('.')) zone.remove_suffix(1);
  if (type == "A" || type == "AAAA" || type == "MX") {
    auto role = fmt::format("the owner of {}", type);
    if (auto ok = hostName("name", name, zone, role, true); !ok) return ok;
  }
  bool target =
      type == "NS" || type == "MX" || type == "SRV" || (type == "PTR" && isReverseZone(zone));
  // A lone dot is the root name, which in MX and SRV means that there is no host.
  if (!target || value.empty() || value == ".") return {};
  return hostName("value", value, zone, fmt::format("the target of {}", type), false);
}

Result<void> checkNameserverName(std::string_view zone, std::string_view nameserver) {
  if (zone.ends_with('.')) zone.remove_suffix(1);
  if (nameserver.empty()) return {};
  // The writer takes the name server as absolute in every form.
  std::string absolute(nameserver);
  if (!absolute.ends_with('.')) absolute += '.';
  return hostName("Primary name server", absolute, zone, "the name server of SOA", false);
}

Result<void> checkMailboxName(std::string_view zone, std::string_view mailbox) {
  if (zone.ends_with('.')) zone.remove_suffix(1);
  size_t split = mailbox.find('@');
  if (split == std::string_view::npos) {
    // A backslash escapes the next character, so a dot behind it belongs to the first label:
    // john\.doe.example.com is split at the dot before example.com.
    for (split = 0; split < mailbox.size() && mailbox[split] != '.'; ++split)
      if (mailbox[split] == '\\') ++split;
  }
  // A trailing backslash makes split step past the end, hence >= and not ==. A mailbox without a
  // domain part passes untested.
  if (split >= mailbox.size()) return {};
  std::string domain(mailbox.substr(split + 1));
  if (domain.empty()) return {};
  if (!domain.ends_with('.')) domain += '.';
  return hostName("Admin mailbox", domain, zone, "the mailbox domain of SOA", false);
}

}  // namespace quorvane::zones
