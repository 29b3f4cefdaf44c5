#pragma once

#include <string_view>

#include "lib/CfgFile.h"

// Window positions kept in the settings file's Window section, as data: the GUI passes its
// window's rectangle and the screen size and applies what comes back.
namespace tarvik {

struct TWindowGeometry {
  int Top = 0;
  int Left = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TWindowGeometry&) const = default;
};

enum class TWindowState { Normal, Minimized, Maximized };

// Writes name.Top, .Left, .Width and .Height unless the window is minimised or maximised.
void SaveWindowGeometry(TCustomCfgFile& cfg, std::string_view name, const TWindowGeometry& g,
                        TWindowState state = TWindowState::Normal);

// Reads the size (default: current) and, when restore_position, the position (default 0),
// then moves the window back onto a screen of the given size.
TWindowGeometry LoadWindowGeometry(const TCustomCfgFile& cfg, std::string_view name,
                                   const TWindowGeometry& current, int screen_width,
                                   int screen_height, bool restore_position);

}  // namespace tarvik
