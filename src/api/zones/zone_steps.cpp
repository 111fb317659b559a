#include "api/zones/zone_steps.hpp"

#include <fmt/format.h>

#include <boost/json/array.hpp>

#include "api/common/json_response.hpp"
#include "zones/validation.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {

http::Response zoneNotFound(std::string_view id) {
  return answer(404, errResp("zone not found", id, "ZONE_NOT_FOUND"));
}

http::Response invalidRequest(const Error& why) {
  return answer(400, errResp("invalid request", why));
}

Result<void> checkSOAFields(std::string_view nameserver, std::string_view mailbox) {
  if (auto ok = validation::Nameserver(nameserver); !ok) return ok;
  return validation::AdminMailbox(mailbox);
}

Result<void> checkDefaultTTL(int64_t ttl) {
  if (auto ok = validation::TTL(ttl); !ok) return failWrapped("default_ttl", ok.error());
  return {};
}

std::expected<LockedZone, http::Response> lockExistingZone(const std::filesystem::path& mount,
                                                           std::string_view id) {
  auto file = zones::ZoneFilePath(mount, id);
  if (!file) return std::unexpected(zoneNotFound(id));
  LockedZone locked{zones::LockZone(id), *file};
  if (!zones::ZoneExists(mount, id)) return std::unexpected(zoneNotFound(id));
  return locked;
}

void addWarnings(boost::json::object& body, const std::vector<std::string>& warnings) {
  if (warnings.size() == 1) {
    body["warning"] = warnings.front();
  } else if (warnings.size() > 1) {
    boost::json::array list;
    for (const auto& warning : warnings) list.emplace_back(warning);
    body["warnings"] = std::move(list);
  }
}

std::string declaredByBindText(std::string_view zone, std::string_view where) {
  return fmt::format("{} is already declared in BIND's configuration at {}", zone, where);
}

http::Response zoneDeclaredByBind(std::string_view zone, std::string_view where) {
  return answer(409,
                errResp("zone already exists", declaredByBindText(zone, where), "ZONE_EXISTS"));
}

http::Response noZoneDefaults() {
  return answer(400, errResp("no zone defaults configured",
                             "set default nameservers in Settings before using defaults"));
}

}  // namespace quorvane::api
