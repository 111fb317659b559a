/*
 * Decides what a token scope permits. normalizedScope checks the patterns and brings them to one
 * form, and the matching functions rely on that form: they adapt the zone and owner they are asked
 * about but compare the scope's entries as stored. coversRecord asks coversZone first, then
 * narrows by type and by owner name; an empty type or name list narrows nothing. The access level
 * is checked apart from these, by allows.
 */
#include "access/token_scope.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <array>

namespace quorvane::access {
namespace {

// The types the record API writes; a scope naming another would never match.
constexpr std::array<std::string_view, 9> kScopeTypes = {"A",   "AAAA", "CNAME", "MX", "NS",
                                                         "PTR", "SRV",  "TXT",   "CAA"};
// Indexed by the value of ScopeAccess, in both directions, so the order here has to follow the
// enumerators.
constexpr std::array<std::string_view, 4> kAccessNames = {"read", "records", "zones", "admin"};

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string canonical(std::string_view zone) {
  std::string out = lowered(zone);
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool labelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Dot-separated labels of letters, digits, '-' and '_'; `star` may stand
// alone as a label where `starAt` allows it.
bool plainName(std::string_view name) {
  // DNS limits: 253 characters for a name without its final dot, and 63 for a label below.
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  // The <= lets a final dot produce one more, empty label: "a." has size 2 and start becomes 2, so
  // the name is refused.
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    std::string_view label =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || !std::ranges::all_of(label, labelChar)) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

bool validZonePattern(std::string_view pattern) {
  if (pattern == "*") return true;
  if (pattern.starts_with("*.")) pattern.remove_prefix(2);
  return plainName(pattern);
}

// "@", or labels where the first or the last (not both) may be "*".
bool validOwnerPattern(std::string_view pattern) {
  if (pattern == "@" || pattern == "*") return true;
  // The rest goes through plainName, which knows no "*", so "*.a.*" is refused.
  if (pattern.starts_with("*.")) return plainName(pattern.substr(2));
  if (pattern.ends_with(".*")) return plainName(pattern.substr(0, pattern.size() - 2));
  return plainName(pattern);
}

std::string relativeOwner(std::string_view owner, const std::string& zone) {
  std::string name = lowered(owner);
  if (!name.ends_with('.')) return name.empty() ? "@" : name;
  name.pop_back();
  if (name == zone) return "@";
  if (name.ends_with("." + zone)) return name.substr(0, name.size() - zone.size() - 1);
  return name;  // outside the zone: matches only a pattern that says so
}

bool ownerMatches(const std::string& pattern, const std::string& owner) {
  // "@" matches only itself, so a "*" pattern does not cover the zone's own name.
  if (pattern == "@" || owner == "@") return pattern == owner;
  // Without FNM_PERIOD a "*" spans labels, which is what "x.*" means here.
  return ::fnmatch(pattern.c_str(), owner.c_str(), 0) == 0;
}

}  // namespace

std::string_view accessName(ScopeAccess access) {
  return kAccessNames[static_cast<size_t>(access)];
}

std::optional<ScopeAccess> accessNamed(std::string_view name) {
  auto at = std::ranges::find(kAccessNames, name);
  if (at == kAccessNames.end()) return std::nullopt;
  return static_cast<ScopeAccess>(at - kAccessNames.begin());
}

Result<TokenScope> normalizedScope(TokenScope scope) {
  if (scope.zones.empty())
    return fail(ErrorKind::Invalid, "scope.zones must name at least one zone");
  for (auto& zone : scope.zones) {
    // canonical overwrites the entry, so this copy keeps the caller's spelling for the message.
    std::string given = zone;
    zone = canonical(zone);
    if (!validZonePattern(zone))
      return fail(ErrorKind::Invalid, "scope.zones: invalid zone pattern \"" + given + "\"");
  }
  for (auto& type : scope.recordTypes) {
    std::string upper = type;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (std::ranges::find(kScopeTypes, upper) == kScopeTypes.end())
      return fail(ErrorKind::Invalid, "scope.record_types: unknown record type \"" + type + "\"");
    type = std::move(upper);
  }
  for (auto& name : scope.recordNames) {
    std::string given = name;
    name = lowered(name);
    if (!validOwnerPattern(name))
      return fail(ErrorKind::Invalid, "scope.record_names: invalid name pattern \"" + given + "\"");
  }
  return scope;
}

bool allows(const TokenScope& scope, ScopeAccess needed) {
  // Levels are cumulative in enumerator order: a scope with zones access also allows read and
  // records.
  return scope.access >= needed;
}

bool coversZone(const TokenScope& scope, std::string_view zone) {
  std::string name = canonical(zone);
  return std::ranges::any_of(scope.zones, [&name](const std::string& pattern) {
    if (pattern == "*") return true;
    // substr(1) keeps the dot: "*.example.net" covers "a.example.net" and "a.b.example.net" but
    // not "example.net" itself.
    if (pattern.starts_with("*.")) return name.ends_with(pattern.substr(1));
    return pattern == name;
  });
}

bool coversRecord(const TokenScope& scope, std::string_view zone, std::string_view owner,
                  std::string_view type) {
  if (!coversZone(scope, zone)) return false;
  // The type is compared as given, so it has to come in upper case, as a normalized scope holds
  // it.
  if (!scope.recordTypes.empty() &&
      std::ranges::find(scope.recordTypes, type) == scope.recordTypes.end())
    return false;
  if (scope.recordNames.empty()) return true;
  std::string relative = relativeOwner(owner, canonical(zone));
  return std::ranges::any_of(scope.recordNames, [&relative](const std::string& pattern) {
    return ownerMatches(pattern, relative);
  });
}

bool coversWholeZone(const TokenScope& scope, std::string_view zone) {
  return coversZone(scope, zone) && scope.recordTypes.empty() && scope.recordNames.empty();
}

std::string describeScope(const TokenScope& scope) {
  auto joined = [](const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
  };
  std::string text = std::string(accessName(scope.access)) + " on " + joined(scope.zones);
  if (!scope.recordTypes.empty()) text += ": " + joined(scope.recordTypes);
  // Without types the text reads like "read on *: records named www".
  if (!scope.recordNames.empty())
    text +=
        (scope.recordTypes.empty() ? ": records named " : " named ") + joined(scope.recordNames);
  return text;
}

}  // namespace quorvane::access
