#include "units/InsSIUnitData.h"

#include <algorithm>

#include "lib/AnsiText.h"
#include "lib/CfgFile.h"
#include "lib/CfgValues.h"
#include "lib/FilePaths.h"
#include "lib/TextFormat.h"
#include "units/SIUnitManager.h"

namespace tarvik {

namespace {

constexpr const char* kTabSection = "Insert Unit";
constexpr const char* kPrefixSection = "Unit Prefix";
constexpr const char* kDefaultPrefixText = "%s\\t\\%s\\t\\%s\\t\\%s";
constexpr int kMaxColumns = 64;

TUnitTab ParseTab(const std::string& raw) {
  TUnitTab tab;
  tab.Raw = raw;
  std::string args = raw;
  tab.Caption = NextArgument(args);
  const std::string file = NextArgument(args);
  tab.File = file.empty() ? std::string() : ProgramPath(file);
  tab.Section = NextArgument(args);
  bool error = false;
  const int cols = NextIntArgument(args, error);
  tab.ColCount = error ? 1 : std::clamp(cols, 1, kMaxColumns);
  const int fixed = NextIntArgument(args, error);
  tab.FixedRows = error ? 0 : std::max(fixed, 0);
  return tab;
}

}  // namespace

TInsSIUnitSettings TInsSIUnitSettings::Read(const TCustomCfgFile& ini) {
  TInsSIUnitSettings s;
  s.GridSize = ini.ReadInteger("Config", "UnitGrid.size", 100);
  s.Zoom = ini.ReadInteger("Config", "Zoom", 100);
  s.SLSM1 = ini.ReadInteger("Window", "InsSIUnit.SLSM1", 1);
  s.SLSM2 = ini.ReadInteger("Window", "InsSIUnit.SLSM2", 4);
  s.SLSD = ini.ReadInteger("Window", "InsSIUnit.SLSD", 10);
  return s;
}

void TInsSIUnitSettings::Write(TCustomCfgFile& ini) const {
  ini.WriteInteger("Window", "InsSIUnit.SLSM1", SLSM1);
  ini.WriteInteger("Window", "InsSIUnit.SLSM2", SLSM2);
  ini.WriteInteger("Window", "InsSIUnit.SLSD", SLSD);
}

TInsSIUnitData::TInsSIUnitData(const TCustomCfgFile& lng) {
  Read(lng);
}

void TInsSIUnitData::Read(const TCustomCfgFile& lng) {
  tabs_.clear();
  for (const std::string& raw : lng.ReadNumberedList(kTabSection)) tabs_.push_back(ParseTab(raw));
  tables_.assign(tabs_.size(), TTabStringList());
  loaded_.assign(tabs_.size(), false);

  prefixes_.clear();
  items_.clear();
  const std::string format = lng.ReadString(kPrefixSection, "PrefixText", kDefaultPrefixText);
  for (int i = 0; i < kMaxPrefixes; ++i) {
    const std::string key = std::to_string(i);
    if (!lng.HasKey(kPrefixSection, key)) break;
    std::string args = lng.ReadRawString(kPrefixSection, key, "");
    TPrefixRec p;
    p.Symbol = NextArgument(args);
    p.Name = NextArgument(args);
    p.Factor = NextExtArgument(args, 1);
    p.Description = NextArgument(args);
    items_.push_back(p.Symbol.empty() ? std::string()
                                      : Format(format, {p.Symbol, p.Name,
                                                        TSIUnitManager::FactorText(p.Factor) + " ",
                                                        p.Description}));
    prefixes_.push_back(std::move(p));
  }
  initial_prefix_ = 0;
  for (std::size_t i = 0; i < prefixes_.size(); ++i) {
    if (prefixes_[i].Factor == 1) {
      initial_prefix_ = static_cast<int>(i);
      break;
    }
  }
}

const TTabStringList& TInsSIUnitData::Table(int tab) {
  static const TTabStringList none;
  if (tab < 0 || tab >= static_cast<int>(tabs_.size())) return none;
  const auto t = static_cast<std::size_t>(tab);
  TTabStringList& table = tables_[t];
  if (loaded_[t]) return table;
  loaded_[t] = true;
  table.ColCount = tabs_[t].ColCount;
  table.FixedRows = tabs_[t].FixedRows;
  TStrings lines;
  if (!tabs_[t].File.empty()) ReadRawSection(tabs_[t].File, tabs_[t].Section, lines);
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    std::string args = line;
    std::vector<std::string> row;
    for (int c = 0; c < table.ColCount; ++c) row.push_back(NextArgument(args));
    table.Rows.push_back(std::move(row));
  }
  return table;
}

std::string TInsSIUnitData::Result(int prefix, int tab, int row) {
  const TTabStringList& table = Table(tab);
  if (row < table.FixedRows || row >= static_cast<int>(table.Rows.size())) return {};
  std::string text;
  // The prefix list is hidden on the other tabs; a choice made there must not stick.
  if (PrefixShown(tab) && prefix >= 0 && prefix < static_cast<int>(prefixes_.size()))
    text = prefixes_[static_cast<std::size_t>(prefix)].Symbol;
  return text + table.Rows[static_cast<std::size_t>(row)][0];
}

bool TInsSIUnitData::NeedsReload(const TCustomCfgFile& lng, int tab) const {
  if (tab < 0 || tab >= static_cast<int>(tabs_.size())) return true;
  const std::string raw = lng.ReadRawString(kTabSection, std::to_string(tab), "");
  return !AnsiSameText(raw, tabs_[static_cast<std::size_t>(tab)].Raw);
}

}  // namespace tarvik
