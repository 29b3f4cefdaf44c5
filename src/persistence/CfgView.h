#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/CfgFile.h"
#include "lib/Types.h"

// Read access to a configuration with an index over its sections and, for long sections,
// over their keys: a model file of many thousand quantities is read in time proportional to
// its size. Lookups follow the configuration file's rules (names and keys without case, the
// first section or line of a name counts).
namespace tarvik {

class TCfgView {
 public:
  // The configuration must outlive the view and not change while it is used.
  explicit TCfgView(const TCustomCfgFile& cfg);

  const TCustomCfgFile& Cfg() const { return cfg_; }
  // Lines of a section, null when it is missing.
  const TStrings* Lines(std::string_view section) const;
  bool HasSection(std::string_view section) const { return Lines(section) != nullptr; }
  bool Has(std::string_view section, std::string_view key) const;
  // The text after "=" of the key's first line, undecoded; nothing when missing.
  std::optional<std::string_view> Raw(std::string_view section, std::string_view key) const;

  // Literal-decoded text; a missing key or a bad "#" code gives the default.
  std::string String(std::string_view section, std::string_view key,
                     std::string_view def = {}) const;
  // Decoded text, nothing when the key is missing or does not decode.
  std::optional<std::string> Text(std::string_view section, std::string_view key) const;
  int Integer(std::string_view section, std::string_view key, int def) const;
  bool Bool(std::string_view section, std::string_view key, bool def) const;

 private:
  struct TKeyIndex {
    std::unordered_map<std::string, std::size_t> first;  // upper-cased key -> line
  };
  const TKeyIndex* KeysOf(const TStrings& lines) const;

  const TCustomCfgFile& cfg_;
  std::unordered_map<std::string, int> sections_;  // upper-cased name -> first section
  mutable std::unordered_map<const TStrings*, TKeyIndex> keys_;
};

}  // namespace tarvik
