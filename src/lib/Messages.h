#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Message texts by number, the module registry, the log file and the in-memory error log.
namespace tarvik {

class TCustomCfgFile;
class IUserInteraction;

// The language file's Msg/number; the number itself when missing. With Config/MsgNo = 1
// the text is prefixed with the number and ":".
std::string Msg(int number);
// Msg with every "|" turned into a line feed.
std::string MsgLF(int number);
// The same lookup in another file and section (report and export definitions).
std::string MsgFrom(const TCustomCfgFile& cfg, std::string_view section, int number,
                    bool with_number = false);

// --- module registry
// Adds "name version (date)" to the module list and writes it to the debug output.
void RegisterModule(std::string_view name, std::string_view version, std::string_view date);
const std::vector<std::string>& ModuleList();
// Runs a module's start-up between the level-11 lines "*** Init name begin ***" and
// "... end ***"; a numbered error escaping it gets "name: " in front of its message.
void InitModule(std::string_view name, const std::function<void()>& init);
// The same for shutdown, at level 12 with "*** final name ...". Never throws.
void FinalModule(std::string_view name, const std::function<void()>& final);
// Registers the foundation library itself.
void InitFoundation();

// --- log file
// Appends every logged line of level <= level to file as "%2d: text" (opened and closed per
// line; failures are ignored), raises the trace level so that such lines are not dropped,
// and logs "*** ------------ Open New Log ------------ ***" at level 1.
void StartLog(std::string file, int level);
// Detaches the log file.
void StopLog();

// --- error log: lines collected while an operation runs
class TErrorLog {
 public:
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Empty() const { return lines_.empty(); }
  void Clear() { lines_.clear(); }
  // Keeps only the first n lines.
  void KeepFirst(std::size_t n);
  // Adds "Error Message: " + title and writes the list to file (CR LF lines); the list is
  // cleared in any case. Returns whether the file was written.
  bool SaveTo(const std::string& file, std::string_view title);
  // Asks for the file ("Error: " + title + " - Save Log-File", proposing "error.log"), then
  // SaveTo; when the user cancels, the list is cleared all the same.
  bool Save(std::string_view title, IUserInteraction& ui);

 private:
  std::vector<std::string> lines_;
};

// The process-wide error log.
TErrorLog& ErrorLog();

}  // namespace tarvik
