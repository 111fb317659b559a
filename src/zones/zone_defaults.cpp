/*
 * Loads and saves the zone defaults as one JSON file under the mount point. Loading goes from file
 * text to parsed JSON to the struct, with a type check on each known member; saving runs the other
 * way and replaces the file atomically. Only the JSON types are checked, so whether a name or
 * address makes sense is left to the callers. Savers share one mutex, which loading does not take.
 */
#include "zones/zone_defaults.hpp"

#include <fmt/core.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <mutex>

#include "core/json.hpp"
#include "sys/atomic_file.hpp"
#include "sys/make_dirs.hpp"
#include "zones/zone_defaults_json.hpp"

namespace quorvane::zones {
namespace fs = std::filesystem;
namespace {

// The defaults lock: serialises writers of zone-defaults.json.
std::mutex defaultsMutex;

fs::path defaultsPath(const fs::path& mountPoint) {
  return mountPoint / kZoneDefaultsFile;
}

Result<std::string> stringMember(const boost::json::object& object, std::string_view key) {
  const auto* member = object.if_contains(key);
  // Absent and null both read as empty, so a file that lacks a member still loads.
  if (member == nullptr || member->is_null()) return std::string();
  if (!member->is_string()) return fail(fmt::format("\"{}\" must be a string", key));
  return std::string(member->get_string());
}

Result<std::vector<std::string>> listMember(const boost::json::object& object,
                                            std::string_view key) {
  const auto* member = object.if_contains(key);
  if (member == nullptr || member->is_null()) return std::vector<std::string>{};
  const auto bad = [&] { return fail(fmt::format("\"{}\" must be a list of strings", key)); };
  if (!member->is_array()) return bad();
  std::vector<std::string> list;
  for (const auto& element : member->get_array()) {
    // One element of another type fails the whole list; skipping it could silently move a
    // different name into first place, the SOA primary.
    if (!element.is_string()) return bad();
    list.emplace_back(element.get_string());
  }
  return list;
}

}  // namespace

boost::json::value toJson(const ZoneDefaults& defaults) {
  // Starts as an empty array, so no name servers are written as [] and not as null.
  boost::json::array nameservers;
  for (const auto& name : defaults.Nameservers) nameservers.emplace_back(name);
  return boost::json::object{{"nameservers", std::move(nameservers)},
                             {"admin_email", defaults.AdminEmail},
                             {"server_ip", defaults.ServerIP}};
}

Result<ZoneDefaults> zoneDefaultsFromJson(const boost::json::value& value) {
  // A bare null stands for no defaults at all, while any other non-object is an error. Members
  // with unknown names are ignored, and the next save does not write them back.
  if (value.is_null()) return ZoneDefaults{};
  if (!value.is_object()) return fail("not a JSON object");
  const auto& object = value.get_object();
  auto nameservers = listMember(object, "nameservers");
  if (!nameservers) return std::unexpected(nameservers.error());
  auto adminEmail = stringMember(object, "admin_email");
  if (!adminEmail) return std::unexpected(adminEmail.error());
  auto serverIP = stringMember(object, "server_ip");
  if (!serverIP) return std::unexpected(serverIP.error());
  return ZoneDefaults{std::move(*nameservers), std::move(*adminEmail), std::move(*serverIP)};
}

Result<ZoneDefaults> LoadZoneDefaults(const fs::path& mountPoint) {
  bool notFound = false;
  auto text = sys::readFile(defaultsPath(mountPoint), &notFound);
  if (!text) {
    // Only a missing file counts as empty defaults; any other read error is passed on, so an
    // unreadable file is not mistaken for an unset one.
    if (notFound) return ZoneDefaults{};
    return std::unexpected(text.error());
  }
  const std::string context = fmt::format("decoding {}", kZoneDefaultsFile);
  auto parsed = json::parse(*text);
  if (!parsed) return failWrapped(context, parsed.error());
  auto defaults = zoneDefaultsFromJson(*parsed);
  if (!defaults) return failWrapped(context, defaults.error());
  return defaults;
}

Result<void> SaveZoneDefaults(const fs::path& mountPoint, const ZoneDefaults& defaults) {
  // Held until the write returns, so two saves cannot overlap and the later one stands whole.
  std::lock_guard lock(defaultsMutex);
  return sys::writeFileAtomic(defaultsPath(mountPoint), json::serializeIndented(toJson(defaults)),
                              0644);
}

}  // namespace quorvane::zones
