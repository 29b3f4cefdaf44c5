#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/CfgValues.h"
#include "lib/Types.h"
#include "lib/UserStore.h"

// The sectioned key/value file format in which every setting, text, definition table and
// model of the system is kept.
namespace tarvik {

using TStrings = std::vector<std::string>;

class TFileOps;
class TCustomCfgFile;

// Stages of a file save reported to TCustomCfgFile::OnFileEvent.
enum TFileEventStage : int {
  fesBeforeWrite = 0,   // about to write; the handler may make a backup and set backup_made
  fesRestore = 1,       // the write failed; restore the backup if one was made
  fesAfterSuccess = 2,  // the new file is complete
  fesAfterFailure = 3,  // the write failed; the handler may throw its own error instead
};

using TFileEvent = std::function<void(TCustomCfgFile& sender, const std::string& file_name,
                                      int stage, bool& backup_made)>;

// Operations every ini-style configuration offers, most of them built on ReadString and
// WriteString.
class TCustomIniFile {
 public:
  virtual ~TCustomIniFile() = default;

  virtual std::string ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const = 0;
  virtual void WriteString(std::string_view section, std::string_view key,
                           std::string_view value) = 0;

  // "0x1F" and "$1F" are hexadecimal; anything unparsable gives the default.
  virtual int ReadInteger(std::string_view section, std::string_view key, int def) const;
  virtual void WriteInteger(std::string_view section, std::string_view key, int value);
  virtual bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  virtual void WriteBool(std::string_view section, std::string_view key, bool value);
  // Bytes as upper-case hexadecimal text; bad text gives the default.
  virtual std::string ReadBinaryStream(std::string_view section, std::string_view key,
                                       std::string_view def) const;
  // Dates "mm/dd/yyyy", date and time "mm/dd/yyyy hh:nn:ss", times "hh:nn:ss", whatever the
  // user's locale.
  virtual std::chrono::year_month_day ReadDate(std::string_view section, std::string_view key,
                                               std::chrono::year_month_day def) const;
  virtual std::chrono::sys_seconds ReadDateTime(std::string_view section, std::string_view key,
                                                std::chrono::sys_seconds def) const;
  // Numbers use "." whatever the locale, so these are ReadExtended/WriteExtended in double.
  virtual double ReadFloat(std::string_view section, std::string_view key, double def) const;
  virtual std::chrono::seconds ReadTime(std::string_view section, std::string_view key,
                                        std::chrono::seconds def) const;
  virtual void WriteBinaryStream(std::string_view section, std::string_view key,
                                 std::string_view bytes);
  virtual void WriteDate(std::string_view section, std::string_view key,
                         std::chrono::year_month_day value);
  virtual void WriteDateTime(std::string_view section, std::string_view key,
                             std::chrono::sys_seconds value);
  virtual void WriteFloat(std::string_view section, std::string_view key, double value);
  virtual void WriteTime(std::string_view section, std::string_view key,
                         std::chrono::seconds value);

  virtual void ReadSection(std::string_view section, TStrings& keys) const = 0;
  virtual void ReadSections(TStrings& sections) const = 0;
  // Names of the sections below "section\" (the next level only unless recurse).
  virtual void ReadSubSections(std::string_view section, TStrings& names,
                               bool recurse = false) const;
  virtual void ReadSectionValues(std::string_view section, TStrings& lines) const = 0;
  virtual void EraseSection(std::string_view section) = 0;
  virtual void DeleteKey(std::string_view section, std::string_view key) = 0;
  virtual void UpdateFile() = 0;
  virtual bool ValueExists(std::string_view section, std::string_view key) const;

 protected:
  // ReadString with a bad "#" code read as empty, so typed reads never fail.
  std::string ReadStringOrEmpty(std::string_view section, std::string_view key) const;
};

class TCustomCfgFile : public TCustomIniFile {
 public:
  // An empty object without a backing file.
  TCustomCfgFile();
  // Loads the file when it exists; a missing file gives an empty object. An existing file that
  // cannot be read raises kErrFileRead, one above kMaxCfgFileSize kErrFileTooLarge, a scrambled
  // file with a damaged header kErrFileHeader.
  explicit TCustomCfgFile(std::string file_name);
  // scrambled is the form used for writing; after loading, Scrambled() tells the form found.
  TCustomCfgFile(std::string file_name, bool load_now, bool scrambled);
  // Lives in the per-user store (the registry of other systems).
  explicit TCustomCfgFile(TRegistryLocation location);
  // Saves when modified; a failing save is logged, never thrown.
  ~TCustomCfgFile() override;

  TCustomCfgFile(const TCustomCfgFile&) = delete;
  TCustomCfgFile& operator=(const TCustomCfgFile&) = delete;

  const std::string& FileName() const { return file_name_; }
  // Later saves go to another file; the contents stay as they are.
  void SetFileName(std::string file_name) { file_name_ = std::move(file_name); }
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  bool Scrambled() const { return scrambled_; }
  void SetScrambled(bool scrambled) { scrambled_ = scrambled; }
  // Whether the text loaded was empty or ended with an empty line, as a file written out does
  // after its last section: one that ends otherwise was cut off inside a section.
  bool EndedWithEmptyLine() const { return ended_with_empty_line_; }
  bool InUserStore() const { return in_store_; }
  const TRegistryLocation& StoreLocation() const { return location_; }

  TFileEvent OnFileEvent;

  // The file operations used by saves; null restores the real file system.
  void SetFileOps(TFileOps* ops) { ops_ = ops; }

  // Switches to the per-user store and saves there at once.
  void SaveToRegistry(const TRegistryLocation& location);
  // Drops all sections and loads again.
  virtual void Reload();
  // Replaces the sections by those of a file image (plain or scrambled); Modified is cleared.
  void LoadFromBytes(const std::string& bytes);
  // The file image a save writes, in the form Scrambled() names.
  std::string SaveToBytes() const;

  // --- reading
  // The text after the first "=" of the first line of that key, undecoded.
  virtual std::string ReadRawString(std::string_view section, std::string_view key,
                                    std::string_view def) const;
  // ReadRawString with quoted and "#" literals decoded (kErrCharCode for a bad "#" part).
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const override;
  int ReadInteger(std::string_view section, std::string_view key, int def) const override;
  virtual Extended ReadExtended(std::string_view section, std::string_view key, Extended def) const;
  // ReadString with every "|" turned into a line feed.
  virtual std::string ReadText(std::string_view section, std::string_view key,
                               std::string_view def) const;
  // Appends key[0] .. key[n-1], n being the value of key.
  virtual void ReadStrings(std::string_view section, std::string_view key, TStrings& list) const;
  // The raw values of the keys "0", "1", ... up to the first missing or empty one.
  virtual void ReadNumberedList(std::string_view section, TStrings& list) const;
  TStrings ReadNumberedList(std::string_view section) const;
  // The value of key v in the section named like key, v being the value of key.
  std::string ReadIndirect(std::string_view section, std::string_view key) const;

  void ReadSection(std::string_view section, TStrings& keys) const override;
  void ReadSections(TStrings& sections) const override;
  void ReadSectionValues(std::string_view section, TStrings& lines) const override;
  virtual void GetSectionLines(std::string_view section, TStrings& lines) const;
  TStrings ReadSection(std::string_view section) const;
  TStrings ReadSections() const;
  TStrings GetSectionLines(std::string_view section) const;
  // All lines of the section, each followed by CR LF.
  std::string SectionText(std::string_view section) const;
  // The lines of the section at that position; null when there is none.
  virtual const TStrings* SectionByIndex(int index) const;
  int SectionCount() const { return static_cast<int>(sections_.size()); }
  bool SectionExists(std::string_view section) const;
  // Whether the section has a line with that key (ValueExists without building the key list).
  bool HasKey(std::string_view section, std::string_view key) const;

  // --- typed encodings of settings files
  TFontStyles ReadFontStyles(std::string_view section, std::string_view key, TFontStyles def) const;
  void WriteFontStyles(std::string_view section, std::string_view key, TFontStyles value);
  TBrushStyle ReadBrushStyle(std::string_view section, std::string_view key, TBrushStyle def) const;
  void WriteBrushStyle(std::string_view section, std::string_view key, TBrushStyle value);
  TAlignment ReadAlignment(std::string_view section, std::string_view key, TAlignment def) const;
  void WriteAlignment(std::string_view section, std::string_view key, TAlignment value);

  // --- writing (every write sets Modified; a missing section is added at the end)
  // Replaces the first line of the key or appends one. Control characters in the value are
  // written as "#" parts so that no value can start a line or a section of its own.
  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  // Appends a line even when the key exists (repeated keys).
  virtual void AppendString(std::string_view section, std::string_view key, std::string_view value);
  // The value in single quotes, inner quotes doubled.
  virtual void WriteQuotedString(std::string_view section, std::string_view key,
                                 std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value) override;
  void WriteBool(std::string_view section, std::string_view key, bool value) override;
  // Up to 15 significant digits, "." as separator.
  virtual void WriteExtended(std::string_view section, std::string_view key, Extended value);
  // The count under key, then item i quoted under key[i].
  virtual void WriteStrings(std::string_view section, std::string_view key, const TStrings& list);
  // Replaces all lines of the section.
  virtual void WriteSectionLines(std::string_view section, const TStrings& lines);
  void DeleteKey(std::string_view section, std::string_view key) override;
  void EraseSection(std::string_view section) override;
  // Saves when modified.
  void UpdateFile() override;

 protected:
  struct TSection {
    std::string name;
    TStrings lines;
  };

  // Loads from the backing store; used by the constructors and Reload.
  void Load();
  // The file image of the sections (without the scrambled header).
  std::string BuildText() const;
  // Index of the first section of that name, -1 when missing.
  int FindSection(std::string_view section) const;
  // Adds one line of a file: a section header, a line of the current section, or nothing.
  void AddLine(std::string line, int& current);
  TSection& SectionForWrite(std::string_view section);
  void InvalidateCache() const {
    cache_index_ = -1;
    index_valid_ = false;
  }

  std::vector<TSection> sections_;

 private:
  void SaveFile();
  void SaveStore();

  std::string file_name_;
  bool modified_ = false;
  bool scrambled_ = false;
  bool ended_with_empty_line_ = true;
  bool in_store_ = false;
  TRegistryLocation location_;
  TFileOps* ops_ = nullptr;
  mutable std::string cache_name_;
  mutable int cache_index_ = -1;
  // Upper-cased section name -> first section of that name, built when a file has many
  // sections (a model file has one per quantity).
  mutable std::unordered_map<std::string, int> section_index_;
  mutable bool index_valid_ = false;
};

// Key of the scrambled form: any of 1..31 except 3, 4 and 9 keeps tab and 32..255 clear of
// NUL, CR and LF.
inline constexpr unsigned char kScrambleKey = 23;
inline constexpr unsigned char kScrambleMark = 26;
inline constexpr std::size_t kScrambleHeaderSize = 256;

// The process-wide main configuration (the settings file); null until the settings open it.
TCustomCfgFile* MainConfig();
void SetMainConfig(TCustomCfgFile* config);

// Maps a short name ("INI", "LNG", "RPT", ...) to an open configuration. Until a hook is set
// every name maps to the main configuration; with a hook, unknown names give null.
using TCfgNameHook = std::function<TCustomCfgFile*(std::string_view name)>;
void SetCfgNameHook(TCfgNameHook hook);
TCustomCfgFile* CfgByName(std::string_view name);

// Lines of one section read straight from a file, undecoded: comments skipped, empty lines
// kept, lines cut to 254 characters; repeated sections are joined.
void ReadRawSection(const std::string& file_name, std::string_view section, TStrings& lines);
// The same over a file image in memory.
void ReadRawSectionText(std::string_view text, std::string_view section, TStrings& lines);

}  // namespace tarvik
