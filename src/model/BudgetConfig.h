#pragma once

#include <string>

#include "lib/CfgFile.h"
#include "lib/Types.h"

// Settings of the uncertainty budget, section "Config" of the settings file.
namespace tarvik {

struct TBudgetConfig {
  Extended Epsilon = 0.05L;     // linearity tolerance
  Extended DevWidth0 = 1.0;     // step width 0: inputs are displaced by u / DevWidth0
  Extended DevWidth1 = 10.0;    // step width 1
  int UseUcontID = 0;           // step width of the contributions (0 or 1)
  bool UcontWithUnit = false;   // sensitivity coefficients carry "result unit/input unit"
  Extended HLLimit = 0.99L;     // share of the variance the major contributors make up
  Extended LimitCorr = 0.001L;  // input-result correlations below this are 0
  Extended LimitIdx = 0.001L;   // indices below this are 0
  Extended RoundCorr = 1E-5L;   // grid of computed correlation coefficients
  Extended RoundIdx = 1E-5L;    // grid of indices
  int DOFN = 50;                // from here on the last t-table entry is used
  // Units of the relative, percent and ppm expanded uncertainties (section "Result" of the
  // language file).
  std::string UncRelUnit;
  std::string UncRelPcUnit;
  std::string UncRelPpmUnit;

  Extended DevWidth(int w) const { return w == 0 ? DevWidth0 : DevWidth1; }
};

// Reads the settings and the language file's units; a step width or grid that is not a
// positive number keeps its default.
TBudgetConfig ReadBudgetConfig(const TCustomCfgFile& ini, const TCustomCfgFile& lng);
// Writes back what the program keeps across runs ("HLLimit").
void WriteBudgetConfig(TCustomCfgFile& ini, const TBudgetConfig& config);

// The process-wide settings (built-in defaults until loaded).
const TBudgetConfig& BudgetConfig();
void SetBudgetConfig(const TBudgetConfig& config);

// Reads the budget settings, the correlation table texts and the t-tables (from the file named
// by "kTABFILE", the settings file itself by default) whenever the program opens its settings
// and definition files. Call once at start-up; later calls do nothing.
void AttachBudgetSettings();

}  // namespace tarvik
