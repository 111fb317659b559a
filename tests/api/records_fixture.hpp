#pragma once
// The record endpoints through the real router as an authenticated client
// (audit user "token:legacy"), with zones written straight to the scratch
// mount point and helpers that read back what the endpoints stored.

#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <fstream>
#include <string>
#include <vector>

#include "authed_call.hpp"
#include "core/json.hpp"
#include "zones/record_id.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::testing {

class RecordsApi : public AuthedApiFixture {
 protected:
  void SetUp() override {
    AuthedApiFixture::SetUp();
    startAuthed();
  }

  void reloadFails() { systemctlExits(1, "Job for named.service failed"); }

  http::Response send(std::string method, std::string target, std::string body = {}) {
    return authed(std::move(method), std::move(target), std::move(body));
  }

  static boost::json::value parsed(const http::Response& response) {
    auto value = json::parse(response.body);
    EXPECT_TRUE(value) << response.body;
    return value ? *value : boost::json::value{};
  }

  // A zone file as the writer makes it: SOA and NS ns1.<zone>, with its glue.
  void makeZone(const std::string& name, const std::vector<RecordData>& data = {}) {
    zones::Zone zone{.Name = name};
    zones::Records records{{{.Name = "ns1", .Type = "A", .Value = "192.0.2.53", .TTL = 3600}}};
    for (const auto& d : data) records.push_back(zones::DNSRecord{d});
    auto written = zones::WriteZone(mount, zone, records);
    ASSERT_TRUE(written) << written.error().message;
  }

  static std::string fileText(const std::filesystem::path& path) { return readText(path); }

  zones::Records recordsOf(const std::string& name) {
    auto records = zones::ParseZoneFile(zoneFile(name));
    EXPECT_TRUE(records) << records.error().message;
    return records ? *records : zones::Records{};
  }

  // The record of that name and type as the file holds it.
  std::optional<zones::DNSRecord> findRecord(const std::string& zone, std::string_view name,
                                             std::string_view type) {
    for (auto& record : recordsOf(zone))
      if (record.Name == name && record.Type == type) return record;
    return std::nullopt;
  }

  std::vector<audit::Entry> auditEntries() {
    auto entries = auditLog->Tail(1000);
    EXPECT_TRUE(entries);
    return entries ? *entries : std::vector<audit::Entry>{};
  }
};

}  // namespace quorvane::testing
