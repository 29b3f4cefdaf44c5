#include <benchmark/benchmark.h>

#include "lib/TextFormat.h"

static void BM_FormatMessage(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarvik::Format("%d : Quantity '%s' not found", {337, "x1"}));
  }
}
BENCHMARK(BM_FormatMessage);
