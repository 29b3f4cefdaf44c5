#pragma once

#include <memory>
#include <string>

#include "equation/ConversionTables.h"
#include "lib/CfgFile.h"
#include "support/TestSupport.h"

namespace tarvik::test {

// Conversion tables read from a conversion file given as text.
inline std::shared_ptr<const TConversionTables> TablesFromText(const std::string& text) {
  TCustomCfgFile file;
  file.LoadFromBytes(text);
  return std::make_shared<const TConversionTables>(file);
}

// The conversion file the program ships.
inline std::shared_ptr<const TConversionTables> ShippedTables() {
  return TablesFromText(ReadFileBytes(ProgramDir() / "etc" / "Convert.ini"));
}

}  // namespace tarvik::test
