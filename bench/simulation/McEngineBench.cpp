// Figures of the Monte Carlo engine on the end-gauge model of GUM H.1:
//   l = (l_s (1 + alpha_s (theta - dtheta)) + d) / (1 + (alpha_s + dalpha) theta)
// with six inputs, alpha_s and dalpha rectangular, the others Gaussian.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "simulation/engine/McResultFiles.h"
#include "simulation/engine/McSimulation.h"

namespace tarvik {
namespace {

TMcDistribution Dist(TMcDistKind kind, double value, double width) {
  TMcDistribution d;
  d.kind = kind;
  d.value = value;
  d.width = width;
  return d;
}

TMcModel EndGaugeModel() {
  TMcModel m;
  m.inputNames = {"l_s", "d", "alpha_s", "theta", "dalpha", "dtheta"};
  m.samplers = {TMcSampler(Dist(TMcDistKind::kGauss, 50.000623, 25e-6)),
                TMcSampler(Dist(TMcDistKind::kGauss, 215e-6, 9.7e-6)),
                TMcSampler(Dist(TMcDistKind::kRect, 11.5e-6, 2e-6)),
                TMcSampler(Dist(TMcDistKind::kGauss, -0.1, 0.41)),
                TMcSampler(Dist(TMcDistKind::kRect, 0, 1e-6)),
                TMcSampler(Dist(TMcDistKind::kGauss, 0, 0.029))};
  m.outputNames = {"l"};
  TBlockProgram& p = m.program;
  p = TBlockProgram(6);
  auto col = [](int s) { return TBlockOperand::Column(s); };
  auto slot = [&p] { return static_cast<std::uint16_t>(p.AddSlot()); };
  const auto t1 = slot(), t3 = slot(), t5 = slot(), t6 = slot(), t7 = slot(), l = slot();
  p.Add({TBlockOpCode::kSub, 0, 0, t1, col(3), col(5), {}});
  p.Add({TBlockOpCode::kMulAdd, 0, 0, t3, col(2), col(t1), TBlockOperand::Constant(1)});
  p.Add({TBlockOpCode::kMulAdd, 0, 0, t5, col(0), col(t3), col(1)});
  p.Add({TBlockOpCode::kAdd, 0, 0, t6, col(2), col(4), {}});
  p.Add({TBlockOpCode::kMulAdd, 0, 0, t7, col(t6), col(3), TBlockOperand::Constant(1)});
  p.Add({TBlockOpCode::kDiv, 0, 0, l, col(t5), col(t7), {}});
  p.AddOutput(l);
  return m;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Sampling and evaluation only, one thread: trials per second per core.
void BM_EndGaugeThroughput(benchmark::State& state) {
  const TMcModel model = EndGaugeModel();
  TMcBlockEvaluator evaluator(model, 1);
  std::uint64_t block = 0;
  double sink = 0;
  for (auto _ : state) {
    double* const* col = evaluator.Evaluate(block++, kMcBlockTrials);
    sink += col[model.program.Outputs()[0]][0];
  }
  benchmark::DoNotOptimize(sink);
  state.counters["trials/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kMcBlockTrials), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EndGaugeThroughput)->Unit(benchmark::kMicrosecond);

// A complete run: sampling, evaluation, statistics and the three result files.
void BM_EndGaugeRun(benchmark::State& state) {
  const TMcModel model = EndGaugeModel();
  TMcRunParams params;
  params.trials = static_cast<double>(state.range(0));
  TMcInput files;
  files.fileName = "endgauge.mci";
  files.varFile = "/tmp/tarvik-mc-bench.var";
  files.staFile = "/tmp/tarvik-mc-bench.sta";
  files.datFile = "/tmp/tarvik-mc-bench.dat";
  TMcRunOptions options;
  options.threads = static_cast<int>(state.range(1));
  options.seed = 1;
  for (auto _ : state) {
    const TMcRunResult r = RunMcSimulation(model, params, options);
    WriteMcResultFiles(files, r);
    benchmark::DoNotOptimize(r.outputs[0].summary.q.u);
  }
  state.counters["trials/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * params.trials, benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_EndGaugeRun)
    ->Args({1000000, 1})
    ->Args({1000000, 2})
    ->Args({10000000, 1})
    ->Args({10000000, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace tarvik
