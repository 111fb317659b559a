// BIND itself must load every file the writer produces for valid input.

#include <gtest/gtest.h>

#include "sys/process.hpp"
#include "unit/zones/zone_scratch.hpp"
#include "zones/zone_paths.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {
namespace {

// Leaving priority out keeps it unset rather than zero, which lets a case test what the writer
// puts in for a missing value.
DNSRecord rec(std::string name, int64_t ttl, std::string type, std::string value,
              std::optional<int64_t> priority = {}) {
  return DNSRecord{{.Name = std::move(name),
                    .Type = std::move(type),
                    .Value = std::move(value),
                    .TTL = ttl,
                    .Priority = priority}};
}

// The label goes into failure messages, since all cases run inside one test.
struct ZoneCase {
  const char* label;
  Zone zone;
  Records records;
};

// Targets inside the zone, such as mail and sip, have A records because BIND checks in-zone
// targets. An SRV line needs priority, weight and port, so srvDefaults makes the writer supply all
// three. A TXT string holds at most 255 bytes, so the 300-byte value must be split; in "esc" the
// quote is byte 255, right at that border, where its escape must not be torn apart.
std::vector<ZoneCase> validZones() {
  DNSRecord srv = rec("_sip._tcp", 300, "SRV", "sip.example.com", 10);
  srv.Weight = 60, srv.Port = 5060;
  DNSRecord srvDefaults = rec("_xmpp._tcp", 300, "SRV", "sip");
  return {
      {"glue only", Zone{.Name = "example.com"}, {rec("ns1", 3600, "A", "192.0.2.53")}},
      {"every type",
       Zone{.Name = "example.com",
            .Nameserver = "ns1.example.com",
            .AdminEmail = "john.doe@example.com",
            .DefaultTTL = 7200},
       {
           rec("ns1", 3600, "A", "192.0.2.53"),
           rec("host", 0, "A", "192.0.2.1"),
           rec("v6", 300, "AAAA", "2001:db8::1"),
           rec("www", 300, "CNAME", "host"),
           rec("ext", 300, "CNAME", "target.example.org"),
           rec("@", 3600, "MX", "mail"),
           rec("mail", 300, "A", "192.0.2.25"),
           rec("@", 3600, "MX", "mx.example.net", 20),
           srv,
           srvDefaults,
           rec("sip", 300, "A", "192.0.2.60"),
           rec("@", 300, "TXT", "v=spf1 -all"),
           rec("q", 300, "TXT", "say \"hi\"; bye \\ done"),
           rec("long", 300, "TXT", std::string(300, 'x')),
           rec("esc", 300, "TXT", std::string(254, 'y') + "\"" + std::string(600, 'z')),
           rec("@", 300, "CAA", "0 issue \"ca.example.net\""),
           rec("1", 300, "PTR", "host.example.com"),
       }},
      {"own name servers",
       Zone{.Name = "Example.ORG.", .AdminEmail = "hostmaster.example.org"},
       {rec("@", 3600, "NS", "ns1.example.net"), rec("@", 3600, "NS", "ns2.example.net")}},
  };
}

TEST(WriteZone, NamedCheckzoneAcceptsTheOutput) {
  for (auto& c : validZones()) {
    // A fresh directory per case keeps files of an earlier zone out of the next check.
    testing::ScratchMount mount;
    ASSERT_TRUE(WriteZone(mount.path(), c.zone, c.records)) << c.label;
    // The case named "Example.ORG." is looked up as example.org, because the file path is built
    // from the canonical name.
    std::string name = canonicalZoneName(c.zone.Name);
    auto file = ZoneFilePath(mount.path(), name).value();
    auto result =
        sys::run(sys::ProcessSpec{.argv = {"named-checkzone", "-i", "local", name, file.string()},
                                  .capture = sys::Capture::Combined});
    ASSERT_TRUE(result) << result.error().message;
    // The tool's output and the generated file are both printed, as the scratch directory belongs
    // to this iteration.
    EXPECT_TRUE(result->ok()) << c.label << ":\n"
                              << result->output << "\n"
                              << testing::readText(file);
  }
}

}  // namespace
}  // namespace quorvane::zones
