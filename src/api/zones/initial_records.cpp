/*
 * Builds the first records of a new zone from the default name servers and tells whether a name
 * server's host already has an address record in the zone.
 */
#include "api/zones/initial_records.hpp"

#include "zones/glue.hpp"
#include "zones/zone_paths.hpp"

namespace quorvane::api {
namespace {

// Removes one dot at most: "ns1.example.com." becomes "ns1.example.com", and an empty name stays
// empty.
std::string withoutTrailingDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

}  // namespace

zones::Records initialRecordsFromDefaults(std::string_view zone,
                                          const std::vector<std::string>& nameservers,
                                          std::string_view, std::string_view serverIP) {
  zones::Records records;
  for (const auto& ns : nameservers)
    records.push_back(zones::DNSRecord{
        {.Name = "@", .Type = "NS", .Value = withoutTrailingDot(ns), .TTL = 3600}});
  // Each pass hands the list to EnsureGlue and takes back the result, so later servers see glue
  // added for earlier ones.
  if (!serverIP.empty())
    for (const auto& ns : nameservers)
      records = zones::EnsureGlue(std::move(records), zone, ns, serverIP).records;
  return records;
}

bool hasGlueA(const zones::Records& records, std::string_view host, std::string_view zone) {
  // False therefore also covers a host outside the zone, not just missing glue.
  if (!zones::IsInZone(host, zone)) return false;
  std::string name = zones::RelativeName(host, zone);
  for (const auto& record : records)
    if (record.Type == "A" && record.Name == name) return true;
  return false;
}

}  // namespace quorvane::api
