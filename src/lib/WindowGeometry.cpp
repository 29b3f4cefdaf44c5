#include "lib/WindowGeometry.h"

#include <string>

namespace tarvik {
namespace {

std::string Key(std::string_view name, const char* part) {
  std::string key(name);
  key += part;
  return key;
}

// One axis: a start off the screen, or more than half the window below its end, goes back
// to 0; a window reaching past the end is cut.
void Fit(int& start, int& size, int screen) {
  if (start < 0) start = 0;
  if (start > screen - size / 2) start = 0;
  if (start + size > screen) size = screen - start;
}

}  // namespace

void SaveWindowGeometry(TCustomCfgFile& cfg, std::string_view name, const TWindowGeometry& g,
                        TWindowState state) {
  if (state != TWindowState::Normal) return;
  cfg.WriteInteger("Window", Key(name, ".Top"), g.Top);
  cfg.WriteInteger("Window", Key(name, ".Left"), g.Left);
  cfg.WriteInteger("Window", Key(name, ".Width"), g.Width);
  cfg.WriteInteger("Window", Key(name, ".Height"), g.Height);
}

TWindowGeometry LoadWindowGeometry(const TCustomCfgFile& cfg, std::string_view name,
                                   const TWindowGeometry& current, int screen_width,
                                   int screen_height, bool restore_position) {
  TWindowGeometry g = current;
  g.Width = cfg.ReadInteger("Window", Key(name, ".Width"), current.Width);
  g.Height = cfg.ReadInteger("Window", Key(name, ".Height"), current.Height);
  if (restore_position) {
    g.Top = cfg.ReadInteger("Window", Key(name, ".Top"), 0);
    g.Left = cfg.ReadInteger("Window", Key(name, ".Left"), 0);
  }
  Fit(g.Top, g.Height, screen_height);
  Fit(g.Left, g.Width, screen_width);
  return g;
}

}  // namespace tarvik
