#include "platform/x11_probe.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <atomic>

namespace intro {
namespace {

// Reads a WINDOW-typed property of `window`; 0 (None) when it is absent or
// the window does not exist (the error is absorbed by the caller's handler).
::Window WindowProperty(Display* display, ::Window window, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ::Window value = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (type == XA_WINDOW && format == 32 && count == 1) value = *reinterpret_cast<::Window*>(data);
  }
  if (data) XFree(data);
  return value;
}

// Asked while probing a window that may be gone: the error is the answer.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::atomic<bool> g_window_lost{false};
std::atomic<bool> g_connection_lost{false};
std::atomic<unsigned long> g_watched_window{0};
static_assert(std::atomic<bool>::is_always_lock_free, "set from Xlib's error callbacks");
static_assert(std::atomic<unsigned long>::is_always_lock_free, "read from Xlib's error callbacks");

// Xlib calls this for every protocol error; it may not call Xlib itself.
// Only the watched window's own errors count: a window of another client
// that vanished while SDL asked about it says nothing of ours.
int NoteXError(Display*, XErrorEvent* error) {
  const unsigned long watched = g_watched_window.load(std::memory_order_relaxed);
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && watched != 0 &&
      error->resourceid == watched)
    g_window_lost.store(true, std::memory_order_relaxed);
  return 0;
}

// Xlib calls this when the connection breaks (xkill, a server that ended);
// its own handler would print a paragraph about it.
int NoteIOError(Display*) {
  g_connection_lost.store(true, std::memory_order_relaxed);
  return 0;
}

// Then this, where Xlib's own would exit(1). Returning leaves the display
// marked dead: every later call on it returns at once, without I/O, so SDL
// tears down what it holds and the show ends as for a closed window.
void KeepRunning(Display*, void*) { g_connection_lost.store(true, std::memory_order_relaxed); }

bool HasWindowManager(Display* display) {
  // The EWMH check: the root names a child window that names itself, so a
  // property left behind by a window manager that has exited does not count.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const ::Window child = WindowProperty(display, DefaultRootWindow(display), check);
  if (child == 0) return false;
  XSync(display, False);
  auto* previous = XSetErrorHandler(IgnoreXError);
  const ::Window self = WindowProperty(display, child, check);
  XSync(display, False);
  XSetErrorHandler(previous);
  return self == child;
}

bool HasDirectRendering(Display* display) {
  int opcode = 0, event = 0, error = 0;
  for (const char* name : {"DRI3", "DRI2", "NV-GLX"})
    if (XQueryExtension(display, name, &opcode, &event, &error)) return true;
  return false;
}

}  // namespace

std::optional<X11Facts> ProbeX11(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* display = info.info.x11.display;
  X11Facts facts;
  facts.window_manager = HasWindowManager(display);
  facts.direct_rendering = HasDirectRendering(display);
  return facts;
}

void WatchX11Errors() {
  XSetErrorHandler(NoteXError);
  XSetIOErrorHandler(NoteIOError);
}

void WatchX11Window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    g_watched_window.store(0, std::memory_order_relaxed);
    return;
  }
  XSetIOErrorExitHandler(info.info.x11.display, KeepRunning, nullptr);
  g_watched_window.store(info.info.x11.window, std::memory_order_relaxed);
}

void NoteX11Event(const SDL_SysWMmsg& message) {
  if (message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message.msg.x11.event;
  const unsigned long watched = g_watched_window.load(std::memory_order_relaxed);
  if (event.type == DestroyNotify && watched != 0 && event.xdestroywindow.window == watched)
    g_window_lost.store(true, std::memory_order_relaxed);
}

bool X11WindowLost() { return g_window_lost.load(std::memory_order_relaxed); }

bool X11ConnectionLost() { return g_connection_lost.load(std::memory_order_relaxed); }

}  // namespace intro
