#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/CfgFile.h"
#include "lib/Exceptions.h"

// The program's settings file and the definition files it names, opened once at start-up.
namespace tarvik {

// Start-up cannot go on (a required file is missing, the per-user settings cannot be
// refreshed). The program's main shows Message() and exits with kExitCode.
class EFatalError : public ECommonError {
 public:
  static constexpr int kExitCode = 3;
  EFatalError(int number, std::string argument);
};

// One entry of a display list: the text of a choice and its identifier.
struct TDisplayEntry {
  std::string Text;
  int Id = 0;
  bool operator==(const TDisplayEntry&) const = default;
};
using TDisplayList = std::vector<TDisplayEntry>;

// Names of the display lists of the language file.
inline constexpr std::string_view kDisplayLists[] = {"Coverage", "Distributions", "Symbol Type",
                                                     "Symbol Type B", "Uncertainty"};

class TAppSettings {
 public:
  TAppSettings();
  // Detaches the process-wide hooks; the settings file is saved when modified.
  ~TAppSettings();
  TAppSettings(const TAppSettings&) = delete;
  TAppSettings& operator=(const TAppSettings&) = delete;

  // The process-wide settings (the last one opened), or null.
  static TAppSettings* Instance();

  // Runs the start-up steps for the program file ProgramFile(): settings file, per-user
  // settings of a shared installation, patch, definition files, lists. Raises EFatalError.
  void Open();
  // Opens the definition files again after the language or report choice changed, and reads
  // what depends on them.
  void OpenDefinitionFiles();

  // Readers run each time the definition files have been opened (number formats and the like).
  using TReader = std::function<void(const TAppSettings&)>;
  static void AddReader(TReader reader);

  // Whether a file or folder may be written (CanWritePath by default). Open asks it about the
  // settings file and LogFile about the program folder; set before Open.
  using TWritableCheck = std::function<bool(const std::string& path)>;
  void SetWritableCheck(TWritableCheck check);
  // Where the settings are kept when the program folder's settings file cannot be written.
  std::string UserSettingsFile() const;

  // Valid after Open; a definition file not opened yet is the settings file.
  TCustomCfgFile& Ini() const { return *main_; }
  TCustomCfgFile& Lng() const { return lng_ ? *lng_ : *main_; }
  TCustomCfgFile& Rpt() const { return rpt_ ? *rpt_ : *main_; }
  TCustomCfgFile& Exs() const { return exs_ ? *exs_ : *main_; }
  TCustomCfgFile& Htm() const { return htm_ ? *htm_ : *main_; }
  TCustomCfgFile& Rtf() const { return rtf_ ? *rtf_ : *main_; }
  TCustomCfgFile& Cnv() const { return cnv_ ? *cnv_ : *main_; }
  TCustomCfgFile& Pgd() const { return pgd_ ? *pgd_ : *main_; }
  // "INI", "LNG", "RPT", "EXS", "HTM", "RTF", "CNV" (without case); null for any other name.
  TCustomCfgFile* ByName(std::string_view name) const;

  // Locations, expanded relative to the program folder.
  std::string SettingsFile() const;
  std::string LanguageFile() const;
  std::string ReportFile() const;
  std::string PageFile() const;
  std::string ExportFile() const;
  std::string HtmlFile() const;
  std::string RtfFile() const;
  std::string CnvFile() const;
  std::string TTableFile() const;
  std::string VarConvFile() const;
  std::string LogFile() const;
  std::string HelpFile() const;
  std::string WizardDir() const;
  std::string ViewerProgram() const;
  std::string TemplateDir() const;
  std::string DefaultFile() const;
  std::string AutoBackupDir() const;  // empty: no automatic backups
  std::string WorkDir() const;
  std::string NetCfgFile() const;
  std::string PatchFile() const;
  std::string BakExt() const;
  int LogLevel() const;

  // Values read once at start-up.
  bool MsgNo() const { return msg_no_; }
  const TDisplayList& DisplayList(std::string_view name) const;
  const std::string& UnitPC() const { return unit_pc_; }
  const std::string& UnitRel() const { return unit_rel_; }
  // Position of the type category in Type Order ("cat.sub" first, then "cat"); -1 for none.
  int TypeRank(int category, int sub_kind) const;
  // Applies Path Translate to a stored absolute source path.
  std::string TranslatePath(std::string_view path) const;
  bool BudgetColumn(int i) const;
  bool ResultColumn(int i) const;
  int BudgetColWidth(int i) const;
  int ResultColWidth(int i) const;
  void SetBudgetColumn(int i, bool shown);
  void SetResultColumn(int i, bool shown);
  int FormatGZ() const { return format_gz_; }
  int FormatLZ() const { return format_lz_; }
  int FormatM3() const { return format_m3_; }
  void SetFormatGZ(int v);
  void SetFormatLZ(int v);
  void SetFormatM3(int v);

  // Starts the viewer program with the three arguments of the LINKS entry; kErrViewerStart
  // when there is no such link or the viewer cannot be started.
  void OpenLink(std::string_view name) const;

 private:
  std::string Location(std::string_view key, std::string_view def) const;
  // A location whose value may be an "@" reference.
  std::string ReferenceLocation(std::string_view key) const;
  TCustomCfgFile* OpenRequired(const std::string& file);
  void OpenSettings();
  void SharedInstallation(const std::string& net_file);
  void UseUserCopyWhenReadOnly();
  void ApplyPatch();
  void ReadStartupValues();
  void StartLogFromSettings() const;
  void AttachHooks();

  TWritableCheck writable_;
  std::unique_ptr<TCustomCfgFile> main_;
  // Definition files by expanded name; a file named twice is opened once.
  std::map<std::string, std::unique_ptr<TCustomCfgFile>> files_;
  TCustomCfgFile* lng_ = nullptr;
  TCustomCfgFile* rpt_ = nullptr;
  TCustomCfgFile* exs_ = nullptr;
  TCustomCfgFile* htm_ = nullptr;
  TCustomCfgFile* rtf_ = nullptr;
  TCustomCfgFile* cnv_ = nullptr;
  TCustomCfgFile* pgd_ = nullptr;
  std::string report_file_;
  std::string page_file_;

  bool msg_no_ = false;
  std::map<std::string, TDisplayList, std::less<>> display_lists_;
  std::string unit_pc_ = "% (rel)";
  std::string unit_rel_ = "(rel)";
  std::vector<std::pair<int, int>> type_order_;  // sub kind -1: category alone
  std::vector<std::pair<std::string, std::string>> path_translate_;
  bool budget_cols_[9] = {};
  bool result_cols_[5] = {true, true, true, true, true};
  int budget_widths_[9] = {};
  int result_widths_[5] = {};
  int format_gz_ = 3;
  int format_lz_ = 3;
  int format_m3_ = 0;
};

}  // namespace tarvik
