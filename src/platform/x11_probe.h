// x11_probe.h -- two facts about the X server behind an SDL window, asked of
// Xlib on SDL's own connection: whether a window manager runs, and whether
// the server offers direct rendering. Kept apart so that Xlib's macros stay
// out of the rest of the platform.
#pragma once

#include <optional>

struct SDL_Window;
struct SDL_SysWMmsg;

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
// handler exits): it is noted instead. Called before SDL opens its display,
// so that SDL, which puts back the handler it found when it closes the
// display, leaves this one in place for the errors that closing flushes out
// (the destruction of a window another client destroyed first).
void WatchX11Errors();
// Watches `window` (nothing when it is not on X11): its destruction by
// another client (xdotool windowclose), seen in its DestroyNotify, and a
// broken connection to its server (xkill, a server that ended), which no
// longer ends the program from inside Xlib. Forget it with nullptr before
// destroying it.
void WatchX11Window(SDL_Window* window);
// Looks at an X event SDL passed on (SDL_SYSWMEVENT).
void NoteX11Event(const SDL_SysWMmsg& message);
// True once the watched window was destroyed, or the server has said that
// it is gone: the window reads as closed by the viewer.
bool X11WindowLost();
// True once the connection to the X server broke.
bool X11ConnectionLost();

}  // namespace intro
