#pragma once

#include <string>
#include <vector>

#include "simulation/engine/McInput.h"
#include "simulation/engine/McSimulation.h"

namespace tarvik {

// Compiles the equations of an input file with the equation engine and translates the compiled
// statements that the selected outputs need into a block program: numbers become constants
// (folded where both operands are), user functions are expanded in place, const() takes the
// value its argument has at the inputs' expectations, and a statement's result goes straight
// to its symbol's column. Attaches the samplers and correlation groups of the input lines and
// a checker that re-evaluates failed trials with the equation engine itself.
//
// Throws EMcError: an equation that does not compile (with the input file's line), an output
// that is no result of the equations, an input quantity without an input line, density
// functions, and circular definitions.
TMcModel McBuildModel(const TMcInput& input, std::vector<std::string>* warnings = nullptr);

}  // namespace tarvik
