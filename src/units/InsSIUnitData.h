#pragma once

#include <string>
#include <vector>

#include "lib/Types.h"

// What the insert-unit dialog shows and returns, read from the language file: one table of
// units per tab and the list of decimal prefixes. The dialog itself only draws these.
namespace tarvik {

class TCustomCfgFile;

// One decimal prefix ("Unit Prefix" section).
struct TPrefixRec {
  std::string Symbol;
  std::string Name;
  Extended Factor = 1;
  std::string Description;
};

// One tab ("Insert Unit" section): caption, table file and section, grid shape.
struct TUnitTab {
  std::string Caption;
  std::string File;  // expanded relative to the program folder
  std::string Section;
  int ColCount = 1;
  int FixedRows = 0;
  std::string Raw;  // the entry as written, to notice a new language file
};

// The lines of a table split into cells.
struct TTabStringList {
  std::vector<std::vector<std::string>> Rows;  // ColCount cells each
  int ColCount = 1;
  int FixedRows = 0;
};

// Window settings of the dialog (settings file).
struct TInsSIUnitSettings {
  int GridSize = 100;  // Config/"UnitGrid.size": table font in percent
  int Zoom = 100;      // Config/"Zoom"
  int SLSM1 = 1;       // Window/"InsSIUnit.SLSM1": width of the first column
  int SLSM2 = 4;       // Window/"InsSIUnit.SLSM2": width of the second column
  int SLSD = 10;       // Window/"InsSIUnit.SLSD": the grid's client width
  static TInsSIUnitSettings Read(const TCustomCfgFile& ini);
  // Writes the column widths (Window section).
  void Write(TCustomCfgFile& ini) const;
};

class TInsSIUnitData {
 public:
  static constexpr int kMaxPrefixes = 40;

  // Reads the tabs and the prefixes.
  explicit TInsSIUnitData(const TCustomCfgFile& lng);
  void Read(const TCustomCfgFile& lng);

  const std::vector<TUnitTab>& Tabs() const { return tabs_; }
  // The table of a tab, read from its file the first time it is asked for.
  const TTabStringList& Table(int tab);

  const std::vector<TPrefixRec>& Prefixes() const { return prefixes_; }
  // One list item per prefix: the "PrefixText" format over symbol, name, factor, description.
  const std::vector<std::string>& PrefixItems() const { return items_; }
  // The first prefix whose factor is exactly 1 (no prefix), else 0.
  int InitialPrefix() const { return initial_prefix_; }
  // The prefix list applies to the first tab only.
  static bool PrefixShown(int tab) { return tab == 0; }

  // What OK inserts: the prefix (on the first tab) and the first cell of the row.
  std::string Result(int prefix, int tab, int row);

  // The language file's entry for the tab is no longer the one read (case ignored).
  bool NeedsReload(const TCustomCfgFile& lng, int tab) const;

 private:
  std::vector<TUnitTab> tabs_;
  std::vector<TTabStringList> tables_;
  std::vector<bool> loaded_;
  std::vector<TPrefixRec> prefixes_;
  std::vector<std::string> items_;
  int initial_prefix_ = 0;
};

}  // namespace tarvik
