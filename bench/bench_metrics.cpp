// What the server's figures cost the paths that update them: the hook an HTTP answer makes
// (a counter by route, method and status class, and the route's latency histogram), an event's
// timing on its window's thread, and a procedure thread's gauge, each against the clock reads
// the path makes anyway; with 8 threads at once too, since every worker and window thread
// updates the same series. Then one scrape of a registry with the series a busy server has.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "suite/core/metrics.h"

namespace {

using zade::metrics::httpAnswered;

// The floor: the two clock reads a timed answer needs whatever it counts.
void BM_MetricsFloorClockReads(benchmark::State& state) {
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(std::chrono::steady_clock::now() - t);
  }
}
BENCHMARK(BM_MetricsFloorClockReads)->Threads(1)->Threads(8);

void BM_MetricsHttpAnswered(benchmark::State& state) {
  const std::string route = R"(/api/windows/(\d{1,9})/events)";
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    httpAnswered("POST", route, 200, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), true);
  }
}
BENCHMARK(BM_MetricsHttpAnswered)->Threads(1)->Threads(8);

void BM_MetricsEventTakenAndDone(benchmark::State& state) {
  for (auto _ : state) {
    zade::metrics::eventTaken("TNHE:FRMAHE");
    zade::metrics::eventDone();
  }
}
BENCHMARK(BM_MetricsEventTakenAndDone)->Threads(1)->Threads(8);

void BM_MetricsProcedureRunning(benchmark::State& state) {
  for (auto _ : state) zade::metrics::ProcedureRunning running("TNHE:BRWAHE");
}
BENCHMARK(BM_MetricsProcedureRunning)->Threads(1)->Threads(8);

// A scrape with 10 routes by 3 methods and 3 classes and 40 procedures' events.
void BM_MetricsScrape(benchmark::State& state) {
  for (int r = 0; r < 10; ++r)
    for (const char* m : {"GET", "POST", "DELETE"})
      for (int status : {200, 404, 500}) httpAnswered(m, "/api/ruta" + std::to_string(r), status, 0.001, true);
  for (int p = 0; p < 40; ++p) {
    zade::metrics::eventTaken("TNHE:PROC" + std::to_string(p));
    zade::metrics::eventDone();
  }
  size_t bytes = 0;
  for (auto _ : state) bytes = zade::metrics::scrapeText().size();
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MetricsScrape)->Unit(benchmark::kMicrosecond);

}  // namespace
