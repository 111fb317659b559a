// zone_file_timer generate <records> <file>: writes a synthetic zone file.
// zone_file_timer parse-render <file>: ParseZoneFile then renderZoneFile,
// prints the records read and the seconds taken.
// zone_file_timer read-json <file>: ParseZoneFile then the records as the
// zone's GET answers them; same output.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "synthetic_zone.hpp"
#include "zones/records_json_text.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_writer.hpp"

using namespace quorvane::zones;

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 4) {
    std::ofstream(argv[3], std::ios::binary)
        << bench::syntheticZoneText(std::strtoull(argv[2], nullptr, 10));
    return 0;
  }
  if (mode == "parse-render" && argc == 3) {
    auto start = std::chrono::steady_clock::now();
    auto records = ParseZoneFile(argv[2]);
    if (!records) {
      std::fprintf(stderr, "%s\n", records.error().message.c_str());
      return 1;
    }
    std::string text = renderZoneFile(Zone{.Name = "bench.example"}, *records,
                                      ParseCurrentSerial(argv[2]), todayLocal());
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%zu %zu %.3f\n", records->size(), text.size(), took.count());
    return 0;
  }
  if (mode == "read-json" && argc == 3) {
    auto start = std::chrono::steady_clock::now();
    auto records = ParseZoneFile(argv[2]);
    if (!records) {
      std::fprintf(stderr, "%s\n", records.error().message.c_str());
      return 1;
    }
    std::string text = recordsJson(*records, zoneOfFile(argv[2]));
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%zu %zu %.3f\n", records->size(), text.size(), took.count());
    return 0;
  }
  std::fprintf(stderr,
               "usage: zone_file_timer generate <records> <file> | parse-render <file> | "
               "read-json <file>\n");
  return 2;
}
