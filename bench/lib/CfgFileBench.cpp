// Reading and writing a large settings file: load, keyed reads and a full save.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "lib/CfgFile.h"
#include "lib/SafeFile.h"

namespace {

// A file of `sections` sections with 50 keys each, some quoted, some numbers.
std::string MakeFile(int sections) {
  const std::string file =
      (std::filesystem::temp_directory_path() /
       ("tarvik-bench-" + std::to_string(::getpid()) + "-" + std::to_string(sections) + ".ini"))
          .string();
  tarvik::TCustomCfgFile cfg(file);
  for (int s = 0; s < sections; ++s) {
    const std::string name = "Quantity " + std::to_string(s);
    for (int k = 0; k < 50; ++k) {
      const std::string key = "Key" + std::to_string(k);
      if (k % 3 == 0) {
        cfg.WriteQuotedString(name, key, "text with 'quotes', commas and more " + key);
      } else {
        cfg.WriteExtended(name, key, 1.0L / (k + 1) + s);
      }
    }
  }
  cfg.UpdateFile();
  return file;
}

void BM_LoadSettingsFile(benchmark::State& state) {
  const std::string file = MakeFile(static_cast<int>(state.range(0)));
  const auto bytes = std::filesystem::file_size(file);
  for (auto _ : state) {
    tarvik::TCustomCfgFile cfg(file);
    benchmark::DoNotOptimize(cfg.SectionCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
  state.counters["lines"] = static_cast<double>(state.range(0) * 51);
  std::filesystem::remove(file);
}
BENCHMARK(BM_LoadSettingsFile)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// Reads every key of every section in order: the common pattern of model files.
void BM_ReadAllValues(benchmark::State& state) {
  const std::string file = MakeFile(static_cast<int>(state.range(0)));
  const tarvik::TCustomCfgFile cfg(file);
  for (auto _ : state) {
    for (int s = 0; s < state.range(0); ++s) {
      const std::string name = "Quantity " + std::to_string(s);
      for (int k = 0; k < 50; ++k) {
        benchmark::DoNotOptimize(cfg.ReadString(name, "Key" + std::to_string(k), ""));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 50);
  std::filesystem::remove(file);
}
BENCHMARK(BM_ReadAllValues)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SaveSettingsFile(benchmark::State& state) {
  const std::string file = MakeFile(static_cast<int>(state.range(0)));
  tarvik::TCustomCfgFile cfg(file);
  for (auto _ : state) {
    cfg.WriteInteger("Quantity 0", "Key1", static_cast<int>(state.iterations()));
    cfg.UpdateFile();  // temporary file, fsync, rename
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(std::filesystem::file_size(file) * state.iterations()));
  std::filesystem::remove(file);
}
BENCHMARK(BM_SaveSettingsFile)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
