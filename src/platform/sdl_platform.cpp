// sdl_platform.cpp -- the show in a desktop window. The 320 x 200 picture keeps
// the 4:3 shape it had on a CRT (pixels 5:6 wide to high): it is scaled by the
// largest whole factor with nearest neighbour, then linearly to the 4:3 size
// ("sharp bilinear"), letterboxed in any window shape.
#include "platform/sdl_platform.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/input_pacing.h"
#include "platform/signals.h"

namespace intro {
namespace {

using Clock = std::chrono::steady_clock;

// The offscreen and dummy drivers show nothing: SDL falls back to them quietly
// when there is no display, so they count as a display only when asked for.
bool IsInvisibleDriver(const char* name) {
  return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

class SdlPlatform final : public Platform {
 public:
  explicit SdlPlatform(const SdlOptions& options)
      : fullscreen_(options.fullscreen),
        pacer_(options.fps > 0 ? std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(1.0 / options.fps))
                               : Clock::duration::zero()) {
    palette_.fill(0xFF000000u);
  }

  // Only the video subsystem is ours to shut down: SDL_Quit would also close
  // an audio device that the music left open because it had stalled, and wait
  // for its thread for ever.
  ~SdlPlatform() override {
    CloseWindow();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void SetVideoMode(int mode) override {
    if (mode == 0x13) {
      OpenWindow();
      palette_.fill(0xFF000000u);
    } else {
      CloseWindow();
    }
  }

  void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                   std::uint8_t blue) override {
    auto to8 = [](std::uint8_t c) -> std::uint32_t {
      return ExpandDacComponent(static_cast<std::uint8_t>(c & 63));
    };
    palette_[index] = 0xFF000000u | to8(red) << 16 | to8(green) << 8 | to8(blue);
  }

  void Present(std::span<const std::uint8_t, kScreenBytes> screen, FrameSource) override {
    PumpEvents();
    std::this_thread::sleep_until(pacer_.BeforePresent(Clock::now()));
    if (!renderer_) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) == 0) {
      for (int y = 0; y < 200; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        const std::uint8_t* src = screen.data() + y * 320;
        for (int x = 0; x < 320; ++x) row[x] = palette_[src[x]];
      }
      SDL_UnlockTexture(frame_);
    }
    Draw();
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
    return window_closed_ || QuitSignal() != 0;
  }

  TimeOfDay GetTimeOfDay() override { return LocalTimeOfDay(); }

 private:
  void OpenWindow() {
    if (window_) return;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("intro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720, flags);
    if (!window_) return;  // nothing to show, the show still runs and keeps time
    SDL_SetWindowMinimumSize(window_, 320, 240);
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return;
    // The renderers refuse 8-bit palette textures: the palette is expanded into 32 bits.
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    pacer_.Restart(Clock::now());
  }

  void CloseWindow() {
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    scaled_ = frame_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    scale_ = 0;
  }

  void Draw() {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    // The largest 4:3 rectangle in the window, centred.
    int w = std::min(out_w, out_h * 4 / 3);
    int h = w * 3 / 4;
    w = std::max(w, 1);
    h = std::max(h, 1);
    const SDL_Rect dest{(out_w - w) / 2, (out_h - h) / 2, w, h};
    const int scale = std::max(1, std::min(w / 320, h / 200));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (scale != scale_ && SDL_RenderTargetSupported(renderer_)) {
      if (scaled_) SDL_DestroyTexture(scaled_);
      scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  320 * scale, 200 * scale);
      if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
      scale_ = scale;
    }
    if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
      SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);  // whole factor, nearest
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);  // to 4:3, linear
    } else {
      SDL_RenderCopy(renderer_, frame_, nullptr, &dest);
    }
    SDL_RenderPresent(renderer_);
  }

  void ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    if (window_) SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
  }

  void PumpEvents() {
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
              (e.key.keysym.scancode == SDL_SCANCODE_RETURN && (e.key.keysym.mod & KMOD_ALT)))
            ToggleFullscreen();
          break;
        case SDL_KEYUP:
          escape_.KeyUp();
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

  bool fullscreen_;
  FramePacer pacer_;
  EscapeTracker escape_;
  bool window_closed_ = false;
  std::array<std::uint32_t, 256> palette_{};
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;
  SDL_Texture* scaled_ = nullptr;
  int scale_ = 0;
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
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const bool no_desktop = !asked_by_name && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("DISPLAY");
    error = no_desktop ? std::string("no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)")
                       : std::string("cannot open the display: ") + SDL_GetError();
    error += "; to render the show to files without a display, use --record DIR";
    SDL_Quit();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (IsInvisibleDriver(driver) && !(asked_by_name && SDL_strcasecmp(requested, driver) == 0)) {
    error = std::string("no display found (SDL fell back to its invisible '") + driver +
            "' driver); to render the show to files without a display, use --record DIR";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return nullptr;
  }
  return std::make_unique<SdlPlatform>(options);
}

}  // namespace intro
