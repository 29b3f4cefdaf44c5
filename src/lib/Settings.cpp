#include "lib/Settings.h"

#include <filesystem>

#include "lib/AnsiText.h"
#include "lib/FilePaths.h"
#include "lib/LibErrors.h"
#include "lib/Messages.h"
#include "lib/Process.h"
#include "lib/TextFormat.h"
#include "lib/Trace.h"

namespace tarvik {
namespace {

TAppSettings*& InstanceSlot() {
  static TAppSettings* instance = nullptr;
  return instance;
}

std::vector<TAppSettings::TReader>& Readers() {
  static std::vector<TAppSettings::TReader> readers;
  return readers;
}

bool FileExists(const std::string& file) {
  std::error_code ec;
  return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

// "' '" stands for the empty text in persistent entries and patches.
std::string EntryValue(std::string_view value) {
  return value == "' '" ? std::string() : std::string(value);
}

// Splits "Section.Key=value" at the first "=" and the first ".".
bool SplitEntry(const std::string& line, std::string& section, std::string& key,
                std::string& value) {
  const std::size_t eq = line.find('=');
  const std::string name = line.substr(0, eq);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) return false;
  section = name.substr(0, dot);
  key = name.substr(dot + 1);
  value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
  return true;
}

// Marks a setting that was missing before a refresh.
constexpr std::string_view kMissing = "\x01missing";

}  // namespace

EFatalError::EFatalError(int number, std::string argument)
    : ECommonError(number, std::move(argument)) {
  // Shown before any language file may be open: the texts are the program's own.
  if (number == kErrCopyConfig) {
    SetMessage("Fatal Error: Can't copy config file!\r\nprogram aborted!");
  } else {
    SetMessage(Format("Fatal Error: File '%s' not found!", {Argument()}));
  }
}

TAppSettings::TAppSettings() : writable_(CanWritePath) {}

TAppSettings::~TAppSettings() {
  if (InstanceSlot() == this) {
    InstanceSlot() = nullptr;
    SetCfgNameHook({});
    SetErrorTextLookup({});
    SetMainConfig(nullptr);
    StopLog();
  }
}

TAppSettings* TAppSettings::Instance() {
  return InstanceSlot();
}

void TAppSettings::AddReader(TReader reader) {
  Readers().push_back(std::move(reader));
}

void TAppSettings::SetWritableCheck(TWritableCheck check) {
  writable_ = check ? std::move(check) : TWritableCheck(CanWritePath);
}

void TAppSettings::Open() {
  InstanceSlot() = this;
  OpenSettings();
  OpenDefinitionFiles();
}

void TAppSettings::OpenSettings() {
  // 1. The settings file beside the program, and the log it names.
  main_ = std::make_unique<TCustomCfgFile>(ChangeFileExt(ProgramFile(), ".INI"));
  SetMainConfig(main_.get());
  StartLogFromSettings();
  // 2. Another program file name for everything relative to the program.
  const std::string module = main_->ReadString("Config", "ModuleFileName", "");
  if (!module.empty()) {
    SetProgramFile(ProgramPath(module));
    auto renamed = std::make_unique<TCustomCfgFile>(ChangeFileExt(ProgramFile(), ".INI"));
    SetMainConfig(renamed.get());
    main_ = std::move(renamed);
  }
  // 3. The settings file must exist; a shared installation may move them per user.
  if (!FileExists(main_->FileName())) throw EFatalError(kErrFileNotFound, main_->FileName());
  const std::string net = NetCfgFile();
  const bool shared = FileExists(net);
  if (shared) SharedInstallation(net);
  UseUserCopyWhenReadOnly();
  if (shared) ApplyPatch();
}

std::string TAppSettings::UserSettingsFile() const {
  return UserConfigFolder() + ExtractFileName(ChangeFileExt(ProgramFile(), ".INI"));
}

// An installed program folder may be read-only: the settings then live in a per-user copy,
// written at the first save. A copy older than the installed settings (an upgrade) is not
// read; the next save replaces it.
void TAppSettings::UseUserCopyWhenReadOnly() {
  if (main_->InUserStore() || main_->FileName() != ChangeFileExt(ProgramFile(), ".INI")) return;
  if (writable_(main_->FileName())) return;
  const std::string copy = UserSettingsFile();
  if (FileExists(copy)) {
    auto user = std::make_unique<TCustomCfgFile>(copy);
    const std::string master = main_->ReadString("Identity", "Version", "");
    if (CompareVersions(master, user->ReadString("Identity", "Version", "")) <= 0) {
      SetMainConfig(user.get());
      main_ = std::move(user);
      StartLogFromSettings();
      return;
    }
  }
  ForceDirectories(UserConfigFolder());
  main_->SetFileName(copy);
}

void TAppSettings::SharedInstallation(const std::string& net_file) {
  const TCustomCfgFile net(net_file);
  if (!net.ReadString("Network", "Network", "").empty()) {
    const std::string shared_file = main_->FileName();
    const std::string master = main_->ReadString("Identity", "Version", "");
    std::unique_ptr<TCustomCfgFile> user;
    std::string key = net.ReadString("Network", "CFGKEY", "");
    TRegistryLocation location;
    std::string user_file;
    if (!key.empty()) {
      location.Root = Trim(NextArgument(key));
      location.KeyPath = NextArgument(key);
      location.ValueName = NextArgument(key);
      user = std::make_unique<TCustomCfgFile>(location);
    } else {
      user_file = ProgramPath(ExpandMacros(net.ReadString("Network", "CFGFILE", shared_file)));
      if (user_file != shared_file) user = std::make_unique<TCustomCfgFile>(user_file);
    }
    if (user) {
      const std::string version = user->ReadString("Identity", "Version", "");
      if (master.empty() || CompareVersions(master, version) > 0) {
        const std::string work = user->ReadString("Config", "WorkDir", kMissing);
        const std::string backups = user->ReadString("Config", "AutoBackupDir", kMissing);
        std::unique_ptr<TCustomCfgFile> fresh;
        if (!key.empty()) {
          fresh = std::make_unique<TCustomCfgFile>(shared_file);
          fresh->SaveToRegistry(location);
        } else {
          if (!CopyFileSafe(shared_file, user_file)) throw EFatalError(kErrCopyConfig, user_file);
          fresh = std::make_unique<TCustomCfgFile>(user_file);
        }
        // Settings listed as persistent keep the user's values across a refresh.
        const std::string pcd = ProgramPath(net.ReadString("Config", "PCDFile", ""));
        if (FileExists(pcd)) {
          const TCustomCfgFile entries(pcd);
          for (const auto& line : entries.GetSectionLines("Persistent Entries")) {
            std::string section, name, def;
            if (!SplitEntry(line, section, name, def)) continue;
            fresh->WriteString(section, name, user->ReadString(section, name, EntryValue(def)));
          }
        }
        if (work != kMissing) fresh->WriteString("Config", "WorkDir", work);
        if (backups != kMissing) fresh->WriteString("Config", "AutoBackupDir", backups);
        fresh->UpdateFile();
        user = std::move(fresh);
      }
      SetMainConfig(user.get());
      main_ = std::move(user);
      StartLogFromSettings();
    }
  }
}

void TAppSettings::ApplyPatch() {
  const std::string patch_file = PatchFile();
  if (!FileExists(patch_file)) return;
  const TCustomCfgFile patch(patch_file);
  const std::string level = patch.ReadString("Identity", "PatchLevel", "");
  const std::string current = main_->ReadString("Identity", "PatchLevel", "");
  if (!current.empty() && CompareVersions(level, current) <= 0) return;
  std::string section, key, value;
  for (const auto& line : patch.GetSectionLines("Set Entries")) {
    if (SplitEntry(line, section, key, value)) main_->WriteString(section, key, EntryValue(value));
  }
  for (const auto& line : patch.GetSectionLines("Delete Entries")) {
    if (!SplitEntry(line, section, key, value)) continue;
    if (!value.empty() && value != "' '" && value != "0") main_->DeleteKey(section, key);
  }
  main_->WriteString("Identity", "PatchLevel", level);
  main_->UpdateFile();
}

void TAppSettings::StartLogFromSettings() const {
  StartLog(LogFile(), LogLevel());
}

TCustomCfgFile* TAppSettings::OpenRequired(const std::string& file) {
  if (file == main_->FileName()) return main_.get();
  if (auto it = files_.find(file); it != files_.end()) return it->second.get();
  if (!FileExists(file)) throw EFatalError(kErrFileNotFound, file);
  auto& slot = files_[file];
  slot = std::make_unique<TCustomCfgFile>(file);
  return slot.get();
}

void TAppSettings::OpenDefinitionFiles() {
  InstanceSlot() = this;
  lng_ = rpt_ = exs_ = htm_ = rtf_ = cnv_ = pgd_ = nullptr;
  files_.clear();
  lng_ = OpenRequired(LanguageFile());
  rpt_ = OpenRequired(ReportFile());
  exs_ = OpenRequired(ExportFile());
  htm_ = OpenRequired(HtmlFile());
  rtf_ = OpenRequired(RtfFile());
  cnv_ = OpenRequired(CnvFile());
  pgd_ = OpenRequired(PageFile());
  AttachHooks();
  for (const auto& reader : Readers()) reader(*this);

  display_lists_.clear();
  for (std::string_view name : kDisplayLists) {
    TDisplayList& list = display_lists_[std::string(name)];
    for (std::string entry : lng_->ReadNumberedList(name)) {
      const std::string original = entry;
      TDisplayEntry e;
      e.Text = NextArgument(entry);
      bool error = false;
      e.Id = NextIntArgument(entry, error);
      if (error) throw EUncertError(kErrDisplayListId, original);
      list.push_back(std::move(e));
    }
  }
  unit_pc_ = lng_->ReadString("Config", "UnitPC", "% (rel)");
  unit_rel_ = lng_->ReadString("Config", "UnitRel", "(rel)");
  ReadStartupValues();
}

void TAppSettings::AttachHooks() {
  SetMainConfig(main_.get());
  SetCfgNameHook([this](std::string_view name) { return ByName(name); });
  SetErrorTextLookup([this](int number) -> std::optional<std::string> {
    const std::string key = std::to_string(number);
    if (!lng_ || !lng_->HasKey("ErrorMsg", key)) return std::nullopt;
    return lng_->ReadString("ErrorMsg", key, "");
  });
}

void TAppSettings::ReadStartupValues() {
  type_order_.clear();
  for (const auto& entry : main_->ReadNumberedList("Type Order")) {
    const std::string text = Trim(entry);
    const std::size_t dot = text.find('.');
    const auto category = ParseInteger(text.substr(0, dot));
    const auto sub =
        dot == std::string::npos ? std::optional<int>(-1) : ParseInteger(text.substr(dot + 1));
    // An entry that is no category keeps its place, so later ranks stay as numbered.
    type_order_.emplace_back(category.value_or(-2), sub.value_or(-2));
  }
  msg_no_ = main_->ReadInteger("Config", "MsgNo", 0) == 1;
  path_translate_.clear();
  for (const auto& line : main_->GetSectionLines("Path Translate")) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    path_translate_.emplace_back(NativePath(line.substr(0, eq)), NativePath(line.substr(eq + 1)));
  }
  for (int i = 0; i < 9; ++i) {
    const std::string key = Format("BudgetCol[%d]", {i});
    budget_cols_[i] = main_->ReadBool("Budget", key, false);
    budget_widths_[i] = Lng().ReadInteger("Budget", Format("ColWidth[%d]", {i}), 0);
  }
  for (int i = 0; i < 5; ++i) {
    result_cols_[i] = main_->ReadBool("Results", Format("ResultCol[%d]", {i}), true);
    result_widths_[i] = Lng().ReadInteger("Results", Format("ColWidth[%d]", {i}), 0);
  }
  format_gz_ = main_->ReadInteger("Config", "FormatGZ", 3);
  format_lz_ = main_->ReadInteger("Config", "FormatLZ", 3);
  format_m3_ = main_->ReadInteger("Config", "FormatM3", 0);
}

TCustomCfgFile* TAppSettings::ByName(std::string_view name) const {
  if (!main_) return nullptr;
  if (AnsiSameText(name, "INI")) return main_.get();
  const std::pair<std::string_view, TCustomCfgFile*> named[] = {
      {"LNG", lng_}, {"RPT", rpt_}, {"EXS", exs_}, {"HTM", htm_}, {"RTF", rtf_}, {"CNV", cnv_}};
  for (const auto& [n, cfg] : named) {
    if (AnsiSameText(name, n)) return cfg;
  }
  return nullptr;
}

std::string TAppSettings::Location(std::string_view key, std::string_view def) const {
  std::string value = main_ ? main_->ReadString("Config", key, "") : std::string();
  if (value.empty()) value = std::string(def);
  if (value.empty()) return {};
  return ProgramPath(ExpandMacros(value));
}

std::string TAppSettings::SettingsFile() const {
  return main_ && !main_->FileName().empty() ? main_->FileName()
                                             : ChangeFileExt(ProgramFile(), ".INI");
}

std::string TAppSettings::LanguageFile() const {
  return Location("LanguageFile", SettingsFile());
}

std::string TAppSettings::ReportFile() const {
  // The settings file counts as present before its per-user copy has been written.
  const std::string file = Location("ReportFile", SettingsFile());
  return file == SettingsFile() || FileExists(file) ? file : ProgramPath("etc\\rpt\\Rpt_en.ini");
}

std::string TAppSettings::PageFile() const {
  const std::string file = Location("PGDFile", SettingsFile());
  return file == SettingsFile() || FileExists(file) ? file : ProgramPath("etc\\pgd\\din_a4p.ini");
}

std::string TAppSettings::ExportFile() const {
  return Location("ExportFile", SettingsFile());
}

std::string TAppSettings::HtmlFile() const {
  std::string value = exs_ ? exs_->ReadString("Config", "HtmlFile", "") : std::string();
  if (value.empty() && main_) value = main_->ReadString("Config", "HtmlFile", "");
  return value.empty() ? ExportFile() : ProgramPath(ExpandMacros(value));
}

std::string TAppSettings::RtfFile() const {
  std::string value = exs_ ? exs_->ReadString("Config", "RTFFile", "") : std::string();
  if (value.empty() && main_) value = main_->ReadString("Config", "RTFFile", "");
  return value.empty() ? ExportFile() : ProgramPath(ExpandMacros(value));
}

std::string TAppSettings::CnvFile() const {
  return Location("CNVFILE", SettingsFile());
}
std::string TAppSettings::TTableFile() const {
  return Location("kTABFILE", SettingsFile());
}
std::string TAppSettings::VarConvFile() const {
  return Location("VarConvFile", "etc\\VC-Tables.ini");
}

std::string TAppSettings::LogFile() const {
  const std::string name = main_ ? main_->ReadString("Config", "logfile", "") : std::string();
  const std::string file = Location("logfile", "log.txt");
  // An installed program folder may be read-only: a relative log then goes per user.
  if (!IsAbsolutePath(name) && !writable_(ProgramFolder())) {
    return UserConfigFolder() + NativePath(name.empty() ? std::string("log.txt") : name);
  }
  return file;
}

std::string TAppSettings::ReferenceLocation(std::string_view key) const {
  const std::string value = main_ ? main_->ReadString("Config", key, "") : std::string();
  return value.empty() ? std::string() : ProgramPath(ExpandMacros(ResolveValue(value)));
}

std::string TAppSettings::HelpFile() const {
  return ReferenceLocation("HelpFile");
}
std::string TAppSettings::WizardDir() const {
  return ReferenceLocation("wizdir");
}

std::string TAppSettings::ViewerProgram() const {
  std::string value = main_ ? main_->ReadString("Config", "IVIEWER", "") : std::string();
  if (value.empty()) value = "bin/iviewer.exe";
  return ProgramPath(ExpandMacros(ResolveValue(value)));
}

std::string TAppSettings::TemplateDir() const {
  return Location("TemplDir", "Templates\\");
}
std::string TAppSettings::DefaultFile() const {
  return Location("DefaultFile", "etc\\default.SMT");
}
std::string TAppSettings::AutoBackupDir() const {
  return Location("AutoBackupDir", "");
}
std::string TAppSettings::WorkDir() const {
  return Location("WorkDir", "");
}
std::string TAppSettings::NetCfgFile() const {
  return Location("NETCFG", "NETWORK32.INI");
}
std::string TAppSettings::PatchFile() const {
  return Location("PatchFile", "");
}
std::string TAppSettings::BakExt() const {
  return main_ ? main_->ReadString("Config", "BakExt", "") : std::string();
}
int TAppSettings::LogLevel() const {
  return main_ ? main_->ReadInteger("Config", "log", 0) : 0;
}

const TDisplayList& TAppSettings::DisplayList(std::string_view name) const {
  static const TDisplayList empty;
  const auto it = display_lists_.find(name);
  return it == display_lists_.end() ? empty : it->second;
}

int TAppSettings::TypeRank(int category, int sub_kind) const {
  for (std::size_t i = 0; i < type_order_.size(); ++i) {
    if (type_order_[i] == std::make_pair(category, sub_kind)) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < type_order_.size(); ++i) {
    if (type_order_[i] == std::make_pair(category, -1)) return static_cast<int>(i);
  }
  return -1;
}

std::string TAppSettings::TranslatePath(std::string_view path) const {
  std::string p = NativePath(path);
  for (const auto& [prefix, replacement] : path_translate_) {
    if (AnsiStartsText(prefix, p)) p = replacement + p.substr(prefix.size());
  }
  return p;
}

bool TAppSettings::BudgetColumn(int i) const {
  return i >= 0 && i < 9 && budget_cols_[i];
}
bool TAppSettings::ResultColumn(int i) const {
  return i >= 0 && i < 5 && result_cols_[i];
}
int TAppSettings::BudgetColWidth(int i) const {
  return i >= 0 && i < 9 ? budget_widths_[i] : 0;
}
int TAppSettings::ResultColWidth(int i) const {
  return i >= 0 && i < 5 ? result_widths_[i] : 0;
}

void TAppSettings::SetBudgetColumn(int i, bool shown) {
  if (i < 0 || i >= 9) return;
  budget_cols_[i] = shown;
  main_->WriteBool("Budget", Format("BudgetCol[%d]", {i}), shown);
}

void TAppSettings::SetResultColumn(int i, bool shown) {
  if (i < 0 || i >= 5) return;
  result_cols_[i] = shown;
  main_->WriteBool("Results", Format("ResultCol[%d]", {i}), shown);
}

void TAppSettings::SetFormatGZ(int v) {
  format_gz_ = v;
  main_->WriteInteger("Config", "FormatGZ", v);
}

void TAppSettings::SetFormatLZ(int v) {
  format_lz_ = v;
  main_->WriteInteger("Config", "FormatLZ", v);
}

void TAppSettings::SetFormatM3(int v) {
  format_m3_ = v;
  main_->WriteInteger("Config", "FormatM3", v);
}

void TAppSettings::OpenLink(std::string_view name) const {
  std::string entry = main_ ? main_->ReadRawString("LINKS", name, "") : std::string();
  if (entry.empty()) throw ECommonError(kErrViewerStart, std::string(name));
  std::vector<std::string> args;
  for (int i = 0; i < 3; ++i) args.push_back(NextArgument(entry));
  const std::string viewer = ViewerProgram();
  if (!StartProgram(viewer, args)) throw ECommonError(kErrViewerStart, viewer);
}

}  // namespace tarvik
