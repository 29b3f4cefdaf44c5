#pragma once

#include <string>
#include <vector>

namespace tarvik {

// Starts a program with the given arguments, each passed as it stands (no shell), and does
// not wait for it. False when the program cannot be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace tarvik
