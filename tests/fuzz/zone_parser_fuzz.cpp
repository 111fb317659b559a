// Fuzzes the zone file reader on arbitrary bytes: no crash, no sanitizer
// report, the TXT writer and reader stay inverse on the values found, a
// directive behind a lone CR (a line end to BIND) is never taken as kept,
// and a file the reader would let the writer replace reads back, rewritten,
// as the same records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zones/record_id.hpp"
#include "zones/zone_format.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_writer.hpp"

using namespace quorvane::zones;

namespace {

// Eight hex digits, and "-N" on a later record sharing them.
bool wellFormedID(std::string_view id) {
  if (id.size() < 8) return false;
  for (char c : id.substr(0, 8))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  if (id.size() == 8) return true;
  if (id[8] != '-' || id.size() == 9) return false;
  for (char c : id.substr(9))
    if (c < '0' || c > '9') return false;
  return true;
}

void checkTXTInverse(std::string_view value) {
  bool wrapped = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (wrapped) return;  // the writer strips one pair of quotes on purpose
  if (parseTXTValue(formatTXT(value)) != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ZoneParse parsed = parseZoneText(text);
  parseZoneSOAText(text);
  parseCurrentSerialText(text);
  stripComment(text);
  parseTXTValue(text);
  rnameToEmail(text);
  checkTXTInverse(text);
  for (const auto& record : parsed.records) {
    if (!wellFormedID(record.ID)) std::abort();
    formatValue(record);
    if (record.Type == "TXT") checkTXTInverse(record.Value);
  }
  Zone zone{.Name = "fuzz.example"};
  renderZoneFile(zone, parsed.records, parseCurrentSerialText(text), CalendarDate{2024, 1, 1});

  std::string behindCR = "@ IN A 192.0.2.1\r$INCLUDE ";
  behindCR.append(text);
  ZoneParse hidden = parseZoneText(behindCR, "fuzz.example");
  if (!hidden.error && !hidden.notRewritable) std::abort();

  ZoneParse inZone = parseZoneText(text, "fuzz.example");
  if (inZone.error || inZone.notRewritable || !checkRenderable(zone, inZone.records)) return 0;
  // Without an apex NS the writer adds one; give it one so counts compare.
  DNSRecord apexNS{{.Name = "@", .Type = "NS", .Value = "ns1.example.net", .TTL = 3600}};
  apexNS.ID = recordID("@", "NS", "ns1.example.net", 3600);
  inZone.records.push_back(apexNS);
  std::string rewritten = renderZoneFile(zone, inZone.records, "", CalendarDate{2024, 1, 1});
  ZoneParse back = parseZoneText(rewritten, "fuzz.example");
  if (back.error || back.records.size() != inZone.records.size()) std::abort();
  for (size_t i = 0; i < back.records.size(); ++i) {
    // The added NS may repeat one the file has: suffixes then differ.
    DNSRecord read = back.records[i], kept = inZone.records[i];
    if (!wellFormedID(read.ID)) std::abort();
    read.ID.resize(8);
    kept.ID.resize(8);
    if (!(read == kept)) std::abort();
  }
  return 0;
}
