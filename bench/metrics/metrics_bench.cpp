// A metrics scrape against one read of a small zone: the scrape renders every
// family from counters in memory and must cost well under the read, which
// parses the file. The scrape's metrics carry traffic over every route group
// and status seen in practice, so the text is as long as on a busy service.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "metrics/service_metrics.hpp"
#include "synthetic_zone.hpp"
#include "zones/zone_parser.hpp"

namespace quorvane::metrics {
namespace {

using namespace std::chrono_literals;

void busy(ServiceMetrics& m) {
  m.version = "0.1.0";
  m.build = "bench";
  for (int g = 0; g < static_cast<int>(RouteGroup::Count); ++g)
    for (int status : {200, 201, 204, 301, 400, 401, 403, 404, 409, 429, 500, 503})
      m.requests.record(std::string("/api/v1/") + std::string(nameOf(static_cast<RouteGroup>(g))),
                        status, 3ms);
  for (int p = 0; p < static_cast<int>(ZonePhase::Count); ++p)
    m.zonePhases[static_cast<ZonePhase>(p)]->observe(20ms);
  for (int i = 0; i < 1000; ++i) m.tally.counted("zone" + std::to_string(i) + ".test", 50);
}

void BM_Scrape(benchmark::State& state) {
  ServiceMetrics m;
  busy(m);
  for (auto _ : state) {
    std::string text = renderText(m);
    benchmark::DoNotOptimize(text.data());
  }
}

// The smallest zone read the service does: a file of 10 records, from disk.
void BM_ZoneRead(benchmark::State& state) {
  auto file = std::filesystem::temp_directory_path() /
              ("quorvane-bench-" + std::to_string(::getpid()) + ".zone");
  std::ofstream(file) << zones::bench::syntheticZoneText(size_t(state.range(0)));
  for (auto _ : state) {
    auto parsed = zones::parseZoneFileKeepingPartial(file);
    benchmark::DoNotOptimize(parsed.records.data());
  }
  std::filesystem::remove(file);
}

// Counting on the request path: one request recorded while others scrape.
void BM_RecordRequest(benchmark::State& state) {
  static ServiceMetrics m;
  for (auto _ : state) m.requests.record("/api/v1/zones/example.test", 200, 1ms);
}

BENCHMARK(BM_Scrape)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZoneRead)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordRequest)->Threads(1)->Threads(4);

}  // namespace
}  // namespace quorvane::metrics

BENCHMARK_MAIN();
