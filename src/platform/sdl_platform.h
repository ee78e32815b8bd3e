// sdl_platform.h -- the platform in a desktop window (SDL2).
#pragma once

#include <memory>
#include <string>

#include "base/timing.h"
#include "platform/platform.h"
#include "platform/refresh.h"
#include "platform/sdl_window.h"

namespace intro {

struct SdlOptions {
  bool fullscreen = false;
  double fps = kVgaRefreshHz;  // presents per second at most; 0: unpaced
  WindowRenderer renderer = WindowRenderer::Auto;
  ScaleMode scale = ScaleMode::Sharp;
  // The display's refresh: 0 to learn it from the display, hertz, or
  // kVariableRefresh (refresh.h); it chooses which frames are shown.
  int display_rate = 0;
  Look look = Look::Sharp;
};

// Checks for a display and sets SDL up; the window opens at SetVideoMode(0x13).
// Null, with a message in error, when there is no usable display.
std::unique_ptr<Platform> CreateSdlPlatform(const SdlOptions& options, std::string& error);

// True once the connection to the window's display broke during the show
// (xkill on the window, an X server that ended): the show then ended as for
// a closed window, and the program is to say so.
bool DisplayConnectionLost();

}  // namespace intro
