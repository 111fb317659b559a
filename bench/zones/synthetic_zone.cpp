/*
 * Builds zone text of a chosen size for benchmarks. One ns1 address record comes first, then
 * numbered hosts whose type cycles with the index, and the writer renders the lot with a fixed
 * date, so the inputs vary with the count alone.
 */
#include "synthetic_zone.hpp"

#include <charconv>

#include "zones/model.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones::bench {
namespace {

// Lower-case, without prefix or leading zeros; 64 bits need at most 16 digits.
std::string hex(size_t n) {
  char digits[20];
  auto end = std::to_chars(digits, digits + sizeof digits, n, 16).ptr;
  return std::string(digits, end);
}

}  // namespace

std::string syntheticZoneText(size_t count) {
  Records records;
  records.reserve(count + 1);
  records.push_back({{.Name = "ns1", .Type = "A", .Value = "192.0.2.53", .TTL = 3600}});
  // Starts at 1 because ns1 is the first of the count. A count of 0 still yields ns1.
  for (size_t i = 1; i < count; ++i) {
    std::string host = "host" + std::to_string(i);
    // Index 1005 gives a = 6 and b = 4, hence 10.1.4.6.
    unsigned a = unsigned(i % 250) + 1, b = unsigned(i / 250 % 250);
    switch (i % 5) {
      case 0:
        records.push_back({{.Name = host,
                            .Type = "A",
                            .Value = "10.1." + std::to_string(b) + "." + std::to_string(a),
                            .TTL = 300}});
        break;
      case 1:
        // The index fills two 16-bit groups: 70001 becomes 2001:db8::1:1171.
        records.push_back({{.Name = host,
                            .Type = "AAAA",
                            .Value = "2001:db8::" + hex(i >> 16) + ":" + hex(i & 0xffff),
                            .TTL = 300}});
        break;
      case 2:
        records.push_back({{.Name = host, .Type = "CNAME", .Value = "ns1", .TTL = 3600}});
        break;
      case 3:
        records.push_back({{.Name = host,
                            .Type = "TXT",
                            .Value = "v=spf1 include:_spf.example.net ~all id " + host,
                            .TTL = 3600}});
        break;
      default:
        records.push_back({{.Name = host,
                            .Type = "MX",
                            .Value = "ns1",
                            .TTL = 3600,
                            .Priority = int64_t(i % 50)}});
        break;
    }
  }
  Zone zone{.Name = "bench.example"};
  return renderZoneFile(zone, records, "", CalendarDate{2024, 1, 1});
}

}  // namespace quorvane::zones::bench
