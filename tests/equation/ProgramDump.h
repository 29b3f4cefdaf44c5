#pragma once

#include <string>

#include "equation/Equ.h"

namespace tarvik::test {

// The engine's program as a line of words: symbols by name, numbers by text, operators and
// functions by rule key, ":=y" for an assignment, ";" for an end of statement, "END".
std::string DumpProgram(const TCustomEqu& equ, int from = 0);

}  // namespace tarvik::test
