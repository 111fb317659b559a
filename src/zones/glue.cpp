/*
 * Decides whether a zone's name server needs an address record inside that zone, and appends one
 * if so. Both sides of a name test go through the same normalisation, so IsInZone and RelativeName
 * agree on case, outer blanks and the trailing dot. EnsureGlue asks IsInZone first, takes the
 * owner from RelativeName, and hands the record list back whether or not it changed.
 */
#include "zones/glue.hpp"

#include <algorithm>
#include <optional>

#include "zones/validation_text.hpp"

namespace quorvane::zones {
namespace {

constexpr int64_t kGlueTTL = 3600;

std::string normalise(std::string_view name) {
  return validation::toLowerAscii(validation::dropTrailingDot(validation::trimSpace(name)));
}

// The labels left of ".zone" when name lies strictly inside zone.
std::optional<std::string_view> insidePart(std::string_view name, std::string_view zone) {
  // At least one character must precede the zone, so left.back() below is valid. For zone
  // "example.com", "ns1.example.com" leaves "ns1." and yields "ns1", while "badexample.com" leaves
  // "bad" and is refused for want of a dot.
  if (name.size() < zone.size() + 1 || !name.ends_with(zone)) return std::nullopt;
  auto left = name.substr(0, name.size() - zone.size());
  if (left.back() != '.') return std::nullopt;
  left.remove_suffix(1);
  return left;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return validation::toLowerAscii(a) == validation::toLowerAscii(b);
}

}  // namespace

bool IsInZone(std::string_view name, std::string_view zone) {
  auto n = normalise(name);
  auto z = normalise(zone);
  if (n.empty() || z.empty()) return false;
  return n == z || insidePart(n, z).has_value();
}

std::string RelativeName(std::string_view name, std::string_view zone) {
  auto n = normalise(name);
  auto z = normalise(zone);
  if (n == z) return "@";
  if (auto left = insidePart(n, z)) return std::string(*left);
  return n;
}

GlueOutcome EnsureGlue(Records records, std::string_view zone, std::string_view nameserver,
                       std::string_view serverIP) {
  // Moves the list out of the parameter, so it may run only once, as the final step of a return.
  const auto unchanged = [&](std::string reason) {
    return GlueOutcome{std::move(records), GlueResult{.Reason = std::move(reason)}};
  };
  if (!IsInZone(nameserver, zone)) return unchanged("ns target is out-of-zone");
  if (validation::trimSpace(serverIP).empty()) return unchanged("server IP not configured");
  std::string glue = RelativeName(nameserver, zone);
  bool present = std::any_of(records.begin(), records.end(), [&](const DNSRecord& r) {
    // glue is in relative form, so a record matches when its Name is spelt that way too, such as
    // "ns1" or "@".
    return (r.Type == "A" || r.Type == "AAAA") && equalsIgnoringCase(r.Name, glue);
  });
  if (present) return unchanged("glue already present");
  records.push_back(
      DNSRecord{{.Name = glue, .Type = "A", .Value = std::string(serverIP), .TTL = kGlueTTL}});
  return GlueOutcome{std::move(records),
                     GlueResult{.Created = true, .Name = glue, .IP = std::string(serverIP)}};
}

}  // namespace quorvane::zones
