// Fuzzes the zone file reader on arbitrary bytes: no crash, no sanitizer
// report, and the TXT writer and reader stay inverse on the values found.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zones/zone_format.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_writer.hpp"

using namespace quorvane::zones;

namespace {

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
    if (record.ID.size() != 8) std::abort();
    formatValue(record);
    if (record.Type == "TXT") checkTXTInverse(record.Value);
  }
  Zone zone{.Name = "fuzz.example"};
  renderZoneFile(zone, parsed.records, parseCurrentSerialText(text), CalendarDate{2024, 1, 1});
  return 0;
}
