#include "lib/Messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "lib/CfgFile.h"
#include "lib/Exceptions.h"
#include "lib/SafeFile.h"
#include "lib/Settings.h"
#include "lib/TextFormat.h"
#include "lib/Trace.h"
#include "lib/UserInteraction.h"

#ifndef TARVIK_VERSION
#define TARVIK_VERSION "0.0.0"
#endif

namespace tarvik {
namespace {

std::vector<std::string>& Modules() {
  static std::vector<std::string> modules;
  return modules;
}

std::string Lookup(const TCustomCfgFile& cfg, std::string_view section, int number,
                   bool with_number, bool line_feeds) {
  const std::string key = std::to_string(number);
  if (!cfg.HasKey(section, key)) return key;
  std::string text;
  try {
    text = cfg.ReadString(section, key, "");
  } catch (const ECommonError&) {
    text = cfg.ReadRawString(section, key, "");  // a bad "#" code: show the text as written
  }
  if (line_feeds) std::replace(text.begin(), text.end(), '|', '\n');
  return with_number ? key + ":" + text : text;
}

std::string MsgText(int number, bool line_feeds) {
  const TAppSettings* settings = TAppSettings::Instance();
  if (!settings) return std::to_string(number);
  return Lookup(settings->Lng(), "Msg", number, settings->MsgNo(), line_feeds);
}

}  // namespace

std::string Msg(int number) {
  return MsgText(number, false);
}
std::string MsgLF(int number) {
  return MsgText(number, true);
}

std::string MsgFrom(const TCustomCfgFile& cfg, std::string_view section, int number,
                    bool with_number) {
  return Lookup(cfg, section, number, with_number, false);
}

void RegisterModule(std::string_view name, std::string_view version, std::string_view date) {
  std::string line(name);
  line += ' ';
  line += version;
  line += " (";
  line += date;
  line += ')';
  trace::DebugLine(line);
  Modules().push_back(std::move(line));
}

const std::vector<std::string>& ModuleList() {
  return Modules();
}

void InitModule(std::string_view name, const std::function<void()>& init) {
  trace::Log(trace::kModuleInit, "*** Init %s begin ***", {name});
  try {
    init();
  } catch (ECommonError& e) {
    std::string message(name);
    message += ": ";
    message += e.Message();
    e.SetMessage(std::move(message));
    throw;
  }
  trace::Log(trace::kModuleInit, "*** Init %s end ***", {name});
}

void FinalModule(std::string_view name, const std::function<void()>& final) {
  trace::Log(trace::kModuleFinal, "*** final %s begin ***", {name});
  try {
    final();
  } catch (const std::exception& e) {
    trace::Log(trace::kStartup, "%s: %s", {name, e.what()});
  } catch (...) {
  }
  trace::Log(trace::kModuleFinal, "*** final %s end ***", {name});
}

void InitFoundation() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule("tarvik_lib", [] { RegisterModule("tarvik_lib", TARVIK_VERSION, "12/13/2026"); });
}

void StartLog(std::string file, int level) {
  if (level > trace::Level()) trace::SetLevel(level);
  trace::SetLogHook([file = std::move(file), level](int line_level, std::string_view text) {
    if (level <= 0 || line_level > level || file.empty()) return;
    std::string line = Format("%2d: ", {line_level});
    line += text;
    line += '\n';
    // Opened and closed per line so that the log survives a crash; errors are not reported.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    TFileOps::Default().Write(fd, line.data(), line.size());
    ::close(fd);
  });
  trace::Log(trace::kStartup, "*** ------------ Open New Log ------------ ***");
}

void StopLog() {
  trace::SetLogHook({});
}

void TErrorLog::KeepFirst(std::size_t n) {
  if (lines_.size() > n) lines_.resize(n);
}

bool TErrorLog::SaveTo(const std::string& file, std::string_view title) {
  std::string text;
  lines_.push_back("Error Message: " + std::string(title));
  for (const auto& line : lines_) {
    text += line;
    text += "\r\n";
  }
  lines_.clear();
  try {
    WriteFileAtomic(file, text);
  } catch (const ECommonError& e) {
    trace::Log(trace::kStartup, e.Message());
    return false;
  }
  return true;
}

bool TErrorLog::Save(std::string_view title, IUserInteraction& ui) {
  const std::string dialog_title = "Error: " + std::string(title) + " - Save Log-File";
  const std::optional<std::string> file = ui.AskSaveFileName(dialog_title, "error.log");
  if (!file) {
    lines_.clear();
    return false;
  }
  return SaveTo(*file, title);
}

TErrorLog& ErrorLog() {
  static TErrorLog log;
  return log;
}

}  // namespace tarvik
