#include "lib/Trace.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace tarvik::trace {
namespace {

struct State {
  std::recursive_mutex mutex;
  std::deque<std::string> lines;
  std::size_t limit = 10000;
  LineReceiver line_receiver;
  TextReceiver text_receiver;
  LogHook log_hook;
  bool text_enabled = false;
};

State& S() {
  static State state;
  return state;
}

std::atomic<int> g_level{9};

std::string Joined(const State& s) {
  std::string text;
  for (const auto& line : s.lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void FlushLocked(State& s) {
  if (!s.text_enabled || !s.text_receiver || s.lines.empty()) return;
  const std::string text = Joined(s);
  s.lines.clear();
  s.text_receiver(text);
}

}  // namespace

void SetLevel(int level) { g_level.store(level, std::memory_order_relaxed); }
int Level() { return g_level.load(std::memory_order_relaxed); }
bool Enabled(int level) { return level <= g_level.load(std::memory_order_relaxed); }

void Log(int level, std::string_view text) {
  if (!Enabled(level)) return;
  State& s = S();
  std::lock_guard lock(s.mutex);
  if (s.log_hook) {
    try {
      s.log_hook(level, text);
    } catch (...) {
      // Writing diagnostics never fails the caller.
    }
  }
  DebugLine(Format("%2d: %s", {level, text}));
}

void Log(int level, std::string_view tmpl, std::initializer_list<FormatArg> args) {
  if (!Enabled(level)) return;
  Log(level, Format(tmpl, args));
}

void DebugLine(std::string_view text) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  try {
    if (s.line_receiver) {
      FlushLocked(s);
      s.line_receiver(text);
      return;
    }
    s.lines.emplace_back(text);
    while (s.lines.size() > s.limit) s.lines.pop_front();
  } catch (...) {
  }
}

void SetLineReceiver(LineReceiver receiver) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.line_receiver = std::move(receiver);
}

void SetTextReceiver(TextReceiver receiver) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.text_receiver = std::move(receiver);
}

void SetLogHook(LogHook hook) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.log_hook = std::move(hook);
}

void EnableTextReceiver(bool enabled) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.text_enabled = enabled;
  if (enabled) FlushLocked(s);
}

void Flush() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  FlushLocked(s);
}

void SetBufferLimit(std::size_t lines) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.limit = lines == 0 ? 1 : lines;
  while (s.lines.size() > s.limit) s.lines.pop_front();
}

std::string BufferedText() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  return Joined(s);
}

void ClearBuffer() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.lines.clear();
}

}  // namespace tarvik::trace
