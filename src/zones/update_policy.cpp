/*
 * Checks, stores and renders the keys that may update a zone. checkedGrant brings a grant into the
 * absolute, lower-case form that updatePolicyClause prints as it stands, so it belongs before a
 * grant is stored. Zones are matched by comparing a key's stored zone with the result of
 * canonicalZoneName; a key stored under another spelling would not be found. SaveUpdateKeys
 * replaces the whole file, so changing one key means loading the full set, editing it and saving
 * all of it.
 */
#include "zones/update_policy.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "core/json.hpp"
#include "core/json_members.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 3> kMatches = {"name", "subdomain", "wildcard"};
// Upper case, because checkedGrant raises a type before looking it up here. A type not listed,
// such as SOA, is refused.
constexpr std::array<std::string_view, 15> kTypes = {"A",     "AAAA",  "CNAME", "MX",  "NS",
                                                     "PTR",   "SRV",   "TXT",   "CAA", "TLSA",
                                                     "SSHFP", "HTTPS", "SVCB",  "DS",  "ANY"};

bool labelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Labels of letters, digits, '-' and '_', joined by single dots.
bool plainLabels(std::string_view name) {
  // The name must come without its final dot, which checkedGrant strips first: "a." would leave an
  // empty last label and fail, just as "a..b" does. The 253 and 63 below are the DNS limits for a
  // name in text form and for one label.
  if (name.empty() || name.size() > 253) return false;
  for (size_t start = 0;;) {
    size_t dot = name.find('.', start);
    auto label = name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
    if (label.empty() || label.size() > 63 || !std::ranges::all_of(label, labelChar)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

Result<UpdateKey> decodeKey(const boost::json::value& value) {
  if (!value.is_object()) return fail("update key entry is not an object");
  const auto& object = value.as_object();
  UpdateKey key;
  for (auto [member, field] : {std::pair{"key_name", &key.keyName}, std::pair{"zone", &key.zone}}) {
    auto text = json::textMember(object, member);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  auto created = json::timeMember(object, "created_at");
  if (!created) return std::unexpected(created.error());
  key.createdAt = *created;
  const auto* grants = object.if_contains("grants");
  // An empty array is accepted, but a missing one is an error, and LoadUpdateKeys then gives up
  // the whole file.
  if (grants == nullptr || !grants->is_array()) return fail("update key without grants");
  for (const auto& g : grants->as_array()) {
    if (!g.is_object()) return fail("grant is not an object");
    UpdateGrant grant;
    auto name = json::textMember(g.as_object(), "name");
    auto match = json::textMember(g.as_object(), "match");
    if (!name || !match) return fail("grant without name or match");
    grant.name = *name;
    grant.match = *match;
    if (const auto* types = g.as_object().if_contains("types"); types && types->is_array())
      for (const auto& t : types->as_array())
        if (t.is_string()) grant.types.emplace_back(t.as_string());
    key.grants.push_back(std::move(grant));
  }
  return key;
}

}  // namespace

Result<void> checkKeyName(std::string_view name) {
  if (!plainLabels(name))
    return fail(ErrorKind::Invalid,
                "key name must be labels of letters, digits, '-' and '_' joined by dots");
  return {};
}

Result<UpdateGrant> checkedGrant(std::string_view zone, UpdateGrant grant) {
  std::string origin = canonicalZoneName(zone);
  if (std::ranges::find(kMatches, grant.match) == kMatches.end())
    return fail(ErrorKind::Invalid,
                fmt::format("match must be name, subdomain or wildcard, not \"{}\"", grant.match));
  std::string name = lowered(grant.name);
  if (name == "@" || name.empty()) name = origin + ".";
  if (!name.ends_with('.')) name += "." + origin + ".";
  std::string bare = name.substr(0, name.size() - 1);
  bool wild = bare.starts_with("*.");
  // Refuses both mismatches: a "*." name under match name or subdomain, and match wildcard without
  // such a name. A bare "*" can pass as a wildcard, since it has become "*.example.com" by now.
  if (wild != (grant.match == "wildcard"))
    return fail(ErrorKind::Invalid,
                "a wildcard grant's name, and only its name, starts with \"*.\"");
  if (!plainLabels(wild ? std::string_view(bare).substr(2) : std::string_view(bare)))
    return fail(ErrorKind::Invalid, fmt::format("invalid grant name \"{}\"", grant.name));
  // The dot in front of origin keeps the comparison on a label border: "badexample.com" ends in
  // "example.com" but not in ".example.com", so it is refused. The apex has no such dot and needs
  // the equality test.
  if (bare != origin && !bare.ends_with("." + origin))
    return fail(ErrorKind::Invalid,
                fmt::format("grant name \"{}\" lies outside the zone {}", grant.name, origin));
  for (auto& type : grant.types) {
    // Raised in a copy so that the error can quote the type as it was given; "txt" is stored as
    // "TXT".
    std::string upper = type;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (std::ranges::find(kTypes, upper) == kTypes.end())
      return fail(ErrorKind::Invalid, fmt::format("unknown record type \"{}\"", type));
    type = std::move(upper);
  }
  // Assigned last, because the errors above quote grant.name as the caller wrote it.
  grant.name = std::move(name);
  return grant;
}

// Expects key names and grants in the form checkKeyName and checkedGrant accept, as the text is
// inserted without escaping. Each grant gives one line, and an empty type list adds nothing
// between the name and the semicolon.
std::string updatePolicyClause(const std::vector<UpdateKey>& keys, std::string_view zone) {
  std::string rules;
  std::string origin = canonicalZoneName(zone);
  for (const auto& key : keys) {
    if (key.zone != origin) continue;
    for (const auto& grant : key.grants) {
      std::string types;
      for (const auto& type : grant.types) types += " " + type;
      rules += fmt::format("        grant \"{}\" {} {}{};\n", key.keyName, grant.match, grant.name,
                           types);
    }
  }
  // Without a single grant the whole block is left out, so the result can be appended to a zone
  // block unconditionally.
  if (rules.empty()) return {};
  return "    update-policy {\n" + rules + "    };\n";
}

// Looks for a key, not for grants: a key with an empty grants list counts here, though
// updatePolicyClause writes nothing for it.
bool isDynamicZone(const UpdateKeys& keys, std::string_view zone) {
  std::string origin = canonicalZoneName(zone);
  return std::ranges::any_of(keys.keys, [&](const UpdateKey& k) { return k.zone == origin; });
}

Result<UpdateKeys> LoadUpdateKeys(const fs::path& mountPoint) {
  bool missing = false;
  auto text = sys::readFile(mountPoint / kUpdateKeysFile, &missing);
  if (!text && missing) return UpdateKeys{};
  if (!text) return std::unexpected(text.error());
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object())
    return fail(fmt::format("decoding {}: not a JSON object", kUpdateKeysFile));
  UpdateKeys keys;
  auto file = json::textMember(parsed->as_object(), "key_file");
  if (!file) return std::unexpected(file.error());
  keys.keyFile = *file;
  const auto* list = parsed->as_object().if_contains("keys");
  if (list && list->is_array()) {
    for (const auto& entry : list->as_array()) {
      auto key = decodeKey(entry);
      // One bad key fails the whole load. Skipping it would lose it for good at the next
      // SaveUpdateKeys, which writes only what it is given.
      if (!key) return failWrapped(fmt::format("decoding {}", kUpdateKeysFile), key.error());
      keys.keys.push_back(std::move(*key));
    }
  }
  return keys;
}

Result<void> SaveUpdateKeys(const fs::path& mountPoint, const UpdateKeys& keys) {
  boost::json::array list;
  for (const auto& key : keys.keys) {
    boost::json::array grants;
    for (const auto& g : key.grants)
      grants.push_back(
          boost::json::object{{"name", g.name},
                              {"match", g.match},
                              {"types", boost::json::array(g.types.begin(), g.types.end())}});
    boost::json::object entry{{"key_name", key.keyName}, {"zone", key.zone}};
    entry["grants"] = std::move(grants);
    entry["created_at"] = formatRFC3339(key.createdAt);
    list.push_back(std::move(entry));
  }
  boost::json::object document{{"key_file", keys.keyFile.string()}};
  document["keys"] = std::move(list);
  return sys::writeFileAtomic(mountPoint / kUpdateKeysFile, json::serializeIndented(document),
                              0644);
}

}  // namespace quorvane::zones
