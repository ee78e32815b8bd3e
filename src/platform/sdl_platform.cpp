// sdl_platform.cpp -- the show in a desktop window: the events (keys, closing,
// focus), the pacing and the palette's expansion. How a frame reaches the window, and
// fullscreen, are sdl_window.cpp's.
#include "platform/sdl_platform.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/input_pacing.h"
#include "platform/signals.h"
#include "platform/x11_probe.h"

namespace intro {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}
Clock::time_point FromSeconds(double s) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s)));
}

// With vsync the present is handed over this long before the refresh it is
// for, and waits there for the vertical blank.
constexpr auto kVsyncLead = std::chrono::milliseconds(2);

// The offscreen and dummy drivers show nothing: SDL falls back to them quietly
// when there is no display, so they count as a display only when asked for.
bool IsInvisibleDriver(const char* name) {
  return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

class SdlPlatform final : public Platform {
 public:
  explicit SdlPlatform(const SdlOptions& options)
      : window_(options.renderer, options.scale, options.fullscreen, options.look),
        pacer_(options.fps > 0 ? std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(1.0 / options.fps))
                               : Clock::duration::zero()),
        period_(pacer_.period()),
        display_rate_(options.display_rate) {
    // A display whose rate is known (or said to be variable) is presented
    // to in step with its refresh: no frame torn.
    const int rate = display_rate_ != 0 ? display_rate_ : window_.DisplayRefresh();
    window_.SetVsync(rate != 0);
  }

  // Only the video subsystem is ours to shut down: SDL_Quit would also close
  // an audio device that the music left open because it had stalled, and wait
  // for its thread for ever. Over a broken X connection not even that: SDL
  // would wait for the server to confirm what it tears down.
  ~SdlPlatform() override {
    window_.Close();
    if (!X11ConnectionLost()) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void SetVideoMode(int mode) override {
    if (mode == 0x13) {
      // Without a window the show still runs and keeps time, showing nothing.
      if (window_.Open()) {
        const Clock::time_point now = Clock::now();
        pacer_.Restart(now);
        refresh_ = RefreshPicker(display_rate_ != 0 ? display_rate_ : window_.DisplayRefresh());
        refresh_.Anchor(Seconds(now));
      }
    } else {
      window_.Close();
    }
  }

  void Present(std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette& palette,
               FrameSource) override {
    PumpEvents();
    std::this_thread::sleep_until(pacer_.BeforePresent(Clock::now()));
    meter_.Presented(Clock::now());
    // The frame is shown at the first refresh after its time on the show's
    // clock, unless the next frame's time comes first.
    const double at = Seconds(pacer_.tick());
    const double next = at + std::chrono::duration<double>(pacer_.period()).count();
    const double refresh = refresh_.RefreshFor(at, next);
    if (refresh < 0) return;
    const bool vsync = window_.vsync() && refresh_.fixed();
    std::this_thread::sleep_until(FromSeconds(refresh) - (vsync ? kVsyncLead : Clock::duration::zero()));
    const Clock::time_point handed = Clock::now();
    shown_meter_.Presented(handed);
    Draw(screen, palette, true);
    // A present that waited for the vertical blank tells where the
    // refreshes fall.
    const Clock::time_point done = Clock::now();
    if (vsync && done - handed > std::chrono::milliseconds(1)) refresh_.Anchor(Seconds(done));
  }

  void WaitRetrace() override {
    PumpEvents();
    std::this_thread::sleep_until(pacer_.BeforeRetrace(Clock::now()));
  }

  bool EscapePressed() override {
    PumpEvents();
    return escape_.held();
  }

  bool QuitRequested() override {
    PumpEvents();
    // A window another client destroyed counts as closed by the viewer, and
    // so does a connection to its server that broke.
    return window_closed_ || X11WindowLost() || X11ConnectionLost() || QuitSignal() != 0;
  }

  TimeOfDay GetTimeOfDay() override { return LocalTimeOfDay(); }

  bool NextViewerKey(ViewerKey& key) override {
    PumpEvents();
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    return true;
  }

  // The window counts no frames: the held screen is simply drawn again,
  // paced and laid out for the window as it is now.
  void Idle(std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette& palette) override {
    PumpEvents();
    std::this_thread::sleep_until(pacer_.BeforePresent(Clock::now()));
    // At most once a refresh.
    const double now = Seconds(Clock::now());
    if (refresh_.fixed() && refresh_.RefreshFor(now, now) < 0) return;
    Draw(screen, palette, false);
  }

  // The refresh picker shows what the display can of a rate above its own.
  void SetPaceFactor(double factor) override {
    pacer_.SetPeriod(std::chrono::duration_cast<Clock::duration>(period_ / factor));
  }

  void ShowPaused(bool paused) override {
    window_.SetTitle(paused ? "intro (paused)" : "intro");
  }

  void SetOverlaySource(OverlaySource* source) override { overlay_source_ = source; }

  const char* CycleLook() override {
    window_.SetLook(NextLook(window_.look()));
    return LookName(window_.look());
  }

  std::string LookText() override {
    if (window_.look() != Look::Auto) return LookName(window_.look());
    return window_.drew_crt() ? "auto (crt)" : "auto (sharp)";
  }

 private:
  // The frame with the viewer's overlay, if any: its panel, and its latest
  // feedback line for kFeedbackSeconds from the first time it is drawn.
  void Draw(std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette& palette,
            bool new_frame) {
    // The window takes 0xFFRRGGBB.
    std::array<std::uint32_t, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) {
      auto to8 = [&](std::size_t c) -> std::uint32_t { return ExpandDacComponent(palette[i][c]); };
      colours[i] = 0xFF000000u | to8(0) << 16 | to8(1) << 8 | to8(2);
    }
    if (!overlay_source_) {
      window_.Draw(screen, colours, nullptr, nullptr);
      return;
    }
    OverlayRequest request;
    request.new_frame = new_frame;
    const Clock::time_point now = Clock::now();
    request.stats.rate = meter_.Rate(now);
    request.stats.late = pacer_.late();
    request.stats.display_hz = refresh_.hz();
    request.stats.shown = shown_meter_.Rate(now);
    const Overlay& overlay = overlay_source_->OverlayFor(request);
    // The presents follow the sound device (see SyncShift).
    if (new_frame && overlay.sync) pacer_.Shift(SyncShift(*overlay.sync, pacer_.period()));
    if (overlay.feedback_serial != feedback_serial_) {
      feedback_serial_ = overlay.feedback_serial;
      feedback_until_ = now + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(kFeedbackSeconds));
    }
    const bool feedback = !overlay.feedback_image.empty() && now < feedback_until_;
    window_.Draw(screen, colours, overlay.panel.empty() ? nullptr : &overlay.panel,
                 feedback ? &overlay.feedback_image : nullptr);
  }

  // The viewer's keys (platform/window_keys.h) by what they mean: Space,
  // PageDown, PageUp, the arrows, Home, F12 and F1 by their place on the
  // keyboard; '.', ',', '+', '-', 'M', 'I', 'Q', 'C', 'H', '[' and ']' by the character they type, wherever the layout puts it ('=' counts as
  // '+', its unshifted key on US layouts).
  static bool ViewerKeyOf(const SDL_Keysym& k, ViewerKey& key) {
    switch (k.scancode) {
      case SDL_SCANCODE_SPACE: key = ViewerKey::Pause; return true;
      case SDL_SCANCODE_PAGEDOWN: key = ViewerKey::NextScene; return true;
      case SDL_SCANCODE_PAGEUP: key = ViewerKey::PreviousScene; return true;
      case SDL_SCANCODE_RIGHT: key = ViewerKey::Forward; return true;
      case SDL_SCANCODE_LEFT: key = ViewerKey::Back; return true;
      case SDL_SCANCODE_HOME: key = ViewerKey::Restart; return true;
      case SDL_SCANCODE_F12: key = ViewerKey::Screenshot; return true;
      case SDL_SCANCODE_F1: key = ViewerKey::Help; return true;
      default: break;
    }
    switch (k.sym) {
      case SDLK_PERIOD: case SDLK_KP_PERIOD: key = ViewerKey::Step; return true;
      case SDLK_COMMA: key = ViewerKey::StepBack; return true;
      case SDLK_PLUS: case SDLK_KP_PLUS: case SDLK_EQUALS: key = ViewerKey::VolumeUp; return true;
      case SDLK_MINUS: case SDLK_KP_MINUS: key = ViewerKey::VolumeDown; return true;
      case SDLK_m: key = ViewerKey::Mute; return true;
      case SDLK_i: key = ViewerKey::Info; return true;
      case SDLK_q: key = ViewerKey::Quit; return true;
      case SDLK_c: key = ViewerKey::Look; return true;
      case SDLK_h: key = ViewerKey::Help; return true;
      case SDLK_LEFTBRACKET: key = ViewerKey::Slower; return true;
      case SDLK_RIGHTBRACKET: key = ViewerKey::Faster; return true;
      default: return false;
    }
  }

  void ToggleFullscreen() { window_.SetFullscreen(!window_.fullscreen()); }

  void PumpEvents() {
    // Over a broken X connection SDL would hand Xlib the events it had
    // queued, which Xlib cannot always translate any more.
    if (X11ConnectionLost()) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          window_closed_ = true;
          break;
        case SDL_KEYDOWN:
          // The most recent key event decides, as the keyboard port did;
          // key repeat keeps ESC held.
          escape_.KeyDown(e.key.keysym.scancode == SDL_SCANCODE_ESCAPE);
          if (e.key.repeat) break;
          if (e.key.keysym.scancode == SDL_SCANCODE_F11 ||
              (e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
            ToggleFullscreen();
          } else if (ViewerKey key; ViewerKeyOf(e.key.keysym, key)) {
            keys_.push_back(key);
          }
          break;
        case SDL_KEYUP:
          escape_.KeyUp();
          break;
        case SDL_SYSWMEVENT:
          NoteX11Event(*e.syswm.msg);
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) escape_.FocusLost();
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) window_closed_ = true;
          break;
        default:
          break;
      }
    }
  }

  SdlWindow window_;
  FramePacer pacer_;
  Clock::duration period_;  // the pacer's at speed 1
  PresentMeter meter_;        // the show's frames, shown or not
  int display_rate_;          // as asked for; 0: the display's own
  RefreshPicker refresh_;
  PresentMeter shown_meter_;  // the frames shown
  OverlaySource* overlay_source_ = nullptr;
  std::uint64_t feedback_serial_ = 0;
  Clock::time_point feedback_until_{};
  EscapeTracker escape_;
  bool window_closed_ = false;
  std::deque<ViewerKey> keys_;  // pressed, not yet taken
};

}  // namespace

std::unique_ptr<Platform> CreateSdlPlatform(const SdlOptions& options, std::string& error) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const bool asked_by_name = requested && *requested;
  if (!asked_by_name) {
    // Try only the drivers that can find a display here, so that the others
    // (Wayland without a runtime directory, say) print nothing on the console.
    const char* driver = std::getenv("WAYLAND_DISPLAY") ? nullptr
                         : std::getenv("DISPLAY")       ? "x11"
                                                        : "kmsdrm";
    if (driver) SDL_setenv("SDL_VIDEODRIVER", driver, 1);
  }
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT/SIGTERM are ours
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  WatchX11Errors();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const bool no_desktop = !asked_by_name && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("DISPLAY");
    error = no_desktop ? std::string("no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)")
                       : std::string("cannot open the display: ") + SDL_GetError();
    error += "; without a display, render the show with --video FILE or --record DIR";
    SDL_Quit();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (IsInvisibleDriver(driver) && !(asked_by_name && SDL_strcasecmp(requested, driver) == 0)) {
    error = std::string("no display found (SDL fell back to its invisible '") + driver +
            "' driver); without a display, render the show with --video FILE or --record DIR";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return nullptr;
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // the X events: a window destroyed by another client
  return std::make_unique<SdlPlatform>(options);
}

bool DisplayConnectionLost() { return X11ConnectionLost(); }

}  // namespace intro
