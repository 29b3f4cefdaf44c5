#pragma once

#include <string>
#include <vector>

#include "simulation/engine/McSimulation.h"

namespace tarvik {

// The text of the variable table (VAR): a header row with a "name" column, then one row per
// output in the order of the STA records.
std::string McVarText(const TMcRunResult& run);

// The statistics file (STA): one TAB-separated record of bin count + 36 fields per output.
std::string McStaText(const TMcRunResult& run, const std::string& sourceName);

// The data file (DAT): comma-separated with a header of column names, one record per output.
std::string McDatText(const TMcRunResult& run, double probability);

// Writes the result files that the input names (the binary file is written during the run).
// A file that cannot be written is an EMcError; so is a statistic that is not finite, and
// then no file is written. The text functions above raise the same error.
void WriteMcResultFiles(const TMcInput& input, const TMcRunResult& run);

// Writes all trials' values of every output (NaN for failed trials), see docs/engine-input.md.
void WriteMcBinaryFile(const std::string& path, const std::vector<std::string>& names,
                       const std::vector<const double*>& columns, std::uint64_t trials);

// A number as written in every result file: the shortest text that reads back to the same
// double, with "." as decimal separator. NaN and infinities are an EMcError.
std::string McNumberText(double x);

}  // namespace tarvik
