// x11_probe.h -- two facts about the X server behind an SDL window, asked of
// Xlib on SDL's own connection: whether a window manager runs, and whether
// the server offers direct rendering. Kept apart so that Xlib's macros stay
// out of the rest of the platform.
#pragma once

#include <optional>

struct SDL_Window;

namespace intro {

struct X11Facts {
  // A window manager that follows the EWMH answers for fullscreen requests.
  // Without one (kiosks, party screens, Xvfb) a fullscreen request changes
  // nothing on the screen, though SDL then believes the window is the
  // display's size.
  bool window_manager = false;
  // The server offers DRI3, DRI2 or NVIDIA's GLX: OpenGL can run on a GPU.
  // Without them (Xvfb, Xvnc, ssh -X, a virtual machine without 3D) Mesa
  // falls back to llvmpipe, which SDL still reports as accelerated.
  bool direct_rendering = false;
};

// The facts for the window's X server; nullopt when the window is not on X11.
std::optional<X11Facts> ProbeX11(SDL_Window* window);

// From now on an X protocol error no longer ends the program (Xlib's own
// handler exits): it is noted instead. A window destroyed by another client
// (xkill, xdotool windowclose) then reads as a window closed by the viewer.
void WatchX11Errors();
// True once the server has said that a window or drawable is gone.
bool X11WindowLost();

}  // namespace intro
