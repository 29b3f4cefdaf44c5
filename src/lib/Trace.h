#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "lib/TextFormat.h"

// The process-wide debug output: a bounded buffer of lines that receivers can take over.
namespace tarvik::trace {

using LineReceiver = std::function<void(std::string_view line)>;
using TextReceiver = std::function<void(std::string_view text)>;
using LogHook = std::function<void(int level, std::string_view text)>;

// Levels the system uses.
inline constexpr int kStartup = 1;
inline constexpr int kCollections = 6;
inline constexpr int kEvaluation = 10;
inline constexpr int kModuleInit = 11;
inline constexpr int kModuleFinal = 12;

// Lines above this level are dropped before anything is formatted (default 9: evaluation
// traces and module lines only when asked for).
void SetLevel(int level);
int Level();
bool Enabled(int level);

// Log(level, text): the log hook first, then the debug line "%2d: text".
void Log(int level, std::string_view text);

// Formats only when the level is enabled.
void Log(int level, std::string_view tmpl, std::initializer_list<FormatArg> args);

// One line without a level.
void DebugLine(std::string_view text);

void SetLineReceiver(LineReceiver receiver);
void SetTextReceiver(TextReceiver receiver);
void SetLogHook(LogHook hook);

// Enables or disables handing the buffer to the text receiver; Flush hands it over.
void EnableTextReceiver(bool enabled);
void Flush();

// The buffer keeps at most this many lines, dropping the oldest (default 10000).
void SetBufferLimit(std::size_t lines);

// What is buffered, each line ended by CR LF.
std::string BufferedText();
void ClearBuffer();

}  // namespace tarvik::trace
