/*
 * Formats input-file errors as "file(line): text", or as "file: text" when the line is 0 or below.
 */
#include "simulation/engine/McErrors.h"

#include "lib/TextFormat.h"

namespace tarvik {

EMcError McInputError(int number, const std::string& file, int line, const std::string& text) {
  if (line <= 0) return EMcError(number, Format("%s: %s", {file, text}));
  return EMcError(number, Format("%s(%d): %s", {file, line, text}));
}

}  // namespace tarvik
