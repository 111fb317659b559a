// Parse and render speed of whole zones of 10k, 100k and 1M records, and
// the listed IDs a change works out.

#include <benchmark/benchmark.h>

#include "synthetic_zone.hpp"
#include "zones/record_id_readback.hpp"
#include "zones/zone_parser.hpp"
#include "zones/zone_writer.hpp"

namespace quorvane::zones {
namespace {

void BM_ParseZoneText(benchmark::State& state) {
  std::string text = bench::syntheticZoneText(size_t(state.range(0)));
  for (auto _ : state) {
    auto parsed = parseZoneText(text);
    benchmark::DoNotOptimize(parsed.records.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}

void BM_RenderZoneFile(benchmark::State& state) {
  Records records = parseZoneText(bench::syntheticZoneText(size_t(state.range(0)))).records;
  Zone zone{.Name = "bench.example"};
  for (auto _ : state) {
    std::string text = renderZoneFile(zone, records, "2024010101", CalendarDate{2024, 1, 1});
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What a create adds to a change: the listed IDs of a zone read from its
// file plus one new record.
void BM_ListedIDsWithOneNewRecord(benchmark::State& state) {
  Records records =
      parseZoneText(bench::syntheticZoneText(size_t(state.range(0))), "bench.example").records;
  records.push_back({{.Name = "new.bench.example.", .Type = "TXT", .Value = "\"x\"", .TTL = 60}});
  for (auto _ : state) {
    auto ids = listedIDs(records, "bench.example");
    benchmark::DoNotOptimize(ids->data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ParseZoneText)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderZoneFile)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListedIDsWithOneNewRecord)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane::zones

BENCHMARK_MAIN();
