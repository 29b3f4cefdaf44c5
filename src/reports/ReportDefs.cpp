#include "reports/ReportDefs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "lib/Exceptions.h"
#include "lib/FilePaths.h"

namespace tarvik {

std::string TReportDefs::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
  std::string value = file_->ReadString(section, key, def);
  if (override_ && override_->HasKey(section, key))
    value = override_->ReadString(section, key, value);
  return value;
}

int TReportDefs::ReadInteger(std::string_view section, std::string_view key, int def) const {
  int value = file_->ReadInteger(section, key, def);
  if (override_) value = override_->ReadInteger(section, key, value);
  return value;
}

int TReportDefs::ReadBounded(std::string_view section, std::string_view key, int def, int lo,
                             int hi) const {
  return std::clamp(ReadInteger(section, key, def), lo, hi);
}

bool TReportDefs::ReadBool(std::string_view section, std::string_view key, bool def) const {
  bool value = file_->ReadBool(section, key, def);
  if (override_) value = override_->ReadBool(section, key, value);
  return value;
}

TFontStyles TReportDefs::ReadFontStyles(std::string_view section, std::string_view key,
                                        TFontStyles def) const {
  TFontStyles value = file_->ReadFontStyles(section, key, def);
  if (override_) value = override_->ReadFontStyles(section, key, value);
  return value;
}

bool TReportDefs::HasKey(std::string_view section, std::string_view key) const {
  return file_->HasKey(section, key) || (override_ && override_->HasKey(section, key));
}

namespace {

// The file of a reference when it lies inside the program folder; empty otherwise.
std::string ConfinedFile(const std::string& name) {
  if (name.empty() || IsAbsolutePath(name)) return {};
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::path(ProgramFolder()), ec);
  if (ec) return {};
  const fs::path file = fs::weakly_canonical(root / fs::path(NativePath(name)), ec);
  if (ec) return {};
  // Inside means: the root is a prefix of the resolved path, component by component.
  auto r = root.begin();
  auto f = file.begin();
  for (; r != root.end() && f != file.end(); ++r, ++f) {
    if (r->empty()) continue;  // the trailing separator of the folder
    if (*r != *f) return {};
  }
  if (r != root.end() && !r->empty()) return {};
  return file.string();
}

}  // namespace

std::string ResolveDefinitionReference(std::string_view reference) {
  const std::optional<TReferenceParts> parts = SplitReference(reference);
  if (!parts) return {};
  const std::string& file = parts->file;
  const std::string& section = parts->section;
  const std::string& key = parts->key;
  if (const TCustomCfgFile* cfg = CfgByName(file)) return cfg->ReadString(section, key, "");
  // A name that could lead anywhere else is refused outright.
  if (IsAbsolutePath(file) || NativePath(file).find("..") != std::string::npos) return {};
  std::error_code ec;
  if (std::filesystem::exists(
          std::filesystem::symlink_status(ProgramFolder() + NativePath(file), ec))) {
    const std::string path = ConfinedFile(file);
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return {};
    try {
      const TCustomCfgFile once(path);
      return once.ReadString(section, key, "");
    } catch (const ECommonError&) {
      return {};
    }
  }
  const TCustomCfgFile* main = MainConfig();
  return main ? main->ReadString(section, key, "") : std::string();
}

std::string NextDefinitionArgument(std::string& text) {
  if (text.empty() || text[0] != '@') return NextArgument(text);
  const std::size_t comma = text.find(',');
  const std::string ref =
      text.substr(1, comma == std::string::npos ? std::string::npos : comma - 1);
  text.erase(0, comma == std::string::npos ? text.size() : comma + 1);
  return ResolveDefinitionReference(ref);
}

std::vector<std::string> DefinitionItems(std::string_view value) {
  std::vector<std::string> items;
  std::string rest(value);
  // Each argument consumes at least one character, so this ends.
  while (!rest.empty()) items.push_back(NextDefinitionArgument(rest));
  return items;
}

}  // namespace tarvik
