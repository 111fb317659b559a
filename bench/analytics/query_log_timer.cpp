// query_log_timer generate LINES FILE   writes a query log over the last 24 hours
// query_log_timer histogram FILE        prints "histogram <total> <seconds>"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "observe/query_volume.hpp"

namespace {

using namespace quorvane;
using namespace std::chrono;

// Indexed with month - 1, so month 1 prints "Jan" and month 12 prints "Dec".
const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Picked by i % 6. The lines skipped for other traffic (i = 9, 19, 29) are odd, so 30 lines hold
// 27 queries: five each of A, MX and NS, four each of AAAA, TXT and SOA.
const char* kTypes[] = {"A", "AAAA", "MX", "TXT", "NS", "SOA"};

int generate(long lines, const char* file) {
  std::ofstream out(file);
  SysNanos now = Timestamp::nowUTC().instant;
  nanoseconds step = hours(24) / lines;
  char line[256];
  for (long i = 0; i < lines; ++i) {
    SysNanos at = now - hours(24) + step * i;
    auto t = localDateTime(at);
    // The milliseconds come from the instant itself: a count ending in 123 prints as .123.
    long millis = duration_cast<milliseconds>(at.time_since_epoch()).count() % 1000;
    // Every tenth line is other log traffic, as in a real query log's neighbours.
    if (i % 10 == 9) {
      std::snprintf(line, sizeof line,
                    "%02d-%s-%04d %02d:%02d:%02d.%03ld resolver: info: "
                    "resolver priming query complete\n",
                    t.day, kMonths[t.month - 1], t.year, t.hour, t.minute, t.second, millis);
    } else {
      std::snprintf(line, sizeof line,
                    "%02d-%s-%04d %02d:%02d:%02d.%03ld client @0x7f3a5c0b%04lx 192.0.2.%ld#%ld "
                    "(host%ld.zone%ld.example): query: host%ld.zone%ld.example IN %s +E(0)K "
                    "(127.0.0.1)\n",
                    t.day, kMonths[t.month - 1], t.year, t.hour, t.minute, t.second, millis,
                    i % 65536, i % 250 + 1, 1024 + i % 60000, i % 997, i % 31, i % 997, i % 31,
                    kTypes[i % 6]);
    }
    out << line;
  }
  // A stream's failure state sticks, so one test here covers a failed open and writes that failed
  // during the loop.
  return out ? 0 : 1;
}

int histogram(const char* file) {
  analytics::QueryVolumeCache cache;
  // The cache is new and empty on each run, so the time measured includes reading the log.
  auto started = steady_clock::now();
  // The look-back is an hour longer than the generator's 24 hours, which leaves time between the
  // two runs before the oldest lines fall out.
  auto series = analytics::QueryVolume(
      cache, {.logPath = file, .lookBack = hours(25), .buckets = 24, .zone = ""},
      Timestamp::nowUTC().instant);
  double seconds = duration<double>(steady_clock::now() - started).count();
  if (!series) {
    std::fprintf(stderr, "%s\n", series.error().message.c_str());
    return 1;
  }
  std::printf("histogram %lld %.6f\n", static_cast<long long>(series->total), seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 4) return generate(std::atol(argv[2]), argv[3]);
  if (mode == "histogram" && argc == 3) return histogram(argv[2]);
  std::fprintf(stderr, "usage: query_log_timer generate LINES FILE | histogram FILE\n");
  return 2;
}
