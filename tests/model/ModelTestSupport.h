#pragma once

#include <memory>
#include <string>
#include <utility>

#include "lib/CfgFile.h"
#include "model/ModelConfig.h"

namespace tarvik::test {

// Model settings for the length of one test; the previous ones come back afterwards.
class ScopedModelConfig {
 public:
  explicit ScopedModelConfig(TModelConfig config) : saved_(ModelConfig()) {
    SetModelConfig(std::move(config));
  }
  ~ScopedModelConfig() { SetModelConfig(saved_); }
  ScopedModelConfig(const ScopedModelConfig&) = delete;
  ScopedModelConfig& operator=(const ScopedModelConfig&) = delete;

 private:
  TModelConfig saved_;
};

// A configuration file held in memory.
inline std::unique_ptr<TCustomCfgFile> CfgText(const std::string& text) {
  auto cfg = std::make_unique<TCustomCfgFile>();
  cfg->LoadFromBytes(text);
  return cfg;
}

// An observation mode with its rule and group size, laid out in one column.
inline TObsModeCfgEntry Mode(int read_mul, int cal_mode, int read_add = 0) {
  TObsModeCfgEntry mode;
  mode.ReadMul = read_mul;
  mode.CalMode = cal_mode;
  mode.ReadAdd = read_add;
  return mode;
}

}  // namespace tarvik::test
