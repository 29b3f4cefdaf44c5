#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/CfgFile.h"
#include "lib/CfgValues.h"

// Reading report, export, HTML and RTF definition files.
namespace tarvik {

// A definition file with an optional second file that overrides it key by key: every value is
// read from the first file and then, when the second has the key, from the second.
class TReportDefs {
 public:
  explicit TReportDefs(const TCustomCfgFile& file, const TCustomCfgFile* override = nullptr)
      : file_(&file), override_(override) {}

  const TCustomCfgFile& File() const { return *file_; }
  const TCustomCfgFile* Override() const { return override_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // The integer limited to [lo, hi]: numbers from files never size anything unbounded.
  int ReadBounded(std::string_view section, std::string_view key, int def, int lo, int hi) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  TFontStyles ReadFontStyles(std::string_view section, std::string_view key, TFontStyles def) const;
  bool HasKey(std::string_view section, std::string_view key) const;

 private:
  const TCustomCfgFile* file_;
  const TCustomCfgFile* override_;
};

// "@" references of definition files ("file.section.key" or "section.key"). The file part is
// one of the open configurations ("INI", "LNG", "RPT", ...) or a file inside the program
// folder; absolute names and names leading out of the program folder give an empty value.
std::string ResolveDefinitionReference(std::string_view reference);
// NextArgument of an argument list, with a leading "@" resolved by ResolveDefinitionReference.
std::string NextDefinitionArgument(std::string& text);
// All arguments of a list value.
std::vector<std::string> DefinitionItems(std::string_view value);

}  // namespace tarvik
