#pragma once

#include <string>

#include "lib/Exceptions.h"

namespace tarvik {

// Error numbers of the Monte Carlo engine. The engine is a console program of its own, so
// its errors carry finished English texts rather than language-file lookups.
enum TMcErrorNumber {
  kMcSyntax = 1101,        // a line the reader does not understand
  kMcNumber = 1102,        // a number that does not convert
  kMcDistribution = 1103,  // unknown distribution name or wrong parameter count
  kMcParameter = 1104,     // a parameter outside its range
  kMcMissing = 1105,       // something required is missing or given twice
  kMcEquation = 1106,      // the equations do not compile or cannot be translated
  kMcCorrelation = 1107,   // correlation coefficients that no distribution can have
  kMcTooLarge = 1108,      // more trials than memory or the format allows
  kMcNoResult = 1109,      // no sample of an output could be evaluated
  kMcFile = 1110,          // a file that cannot be read or written
};

// An error of the engine: the number selects the exit code, the text is shown as it stands.
class EMcError : public ECommonError {
 public:
  EMcError(int number, std::string text) : ECommonError(number) { SetMessage(std::move(text)); }
};

// An input-file error with the file name and 1-based line number in front of the text.
EMcError McInputError(int number, const std::string& file, int line, const std::string& text);

}  // namespace tarvik
