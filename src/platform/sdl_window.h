// sdl_window.h -- the desktop window and how a frame reaches it: the window's
// life, fullscreen, and the two ways of presenting the 320 x 200 picture.
//   GPU: an accelerated SDL_Renderer scales it (the sharp rule in two passes:
//        nearest by the whole factor into a target texture, then linear).
//   CPU: the CPU scaler draws into the window's own surface, handed to the
//        display without OpenGL (X11: shared-memory images); chosen where
//        OpenGL would run in software anyway.
// With the CRT look (crt_look.h) both paths draw the model's own pixels: the
// CPU path into the surface, the GPU path into a texture of the picture's
// size, copied one to one.
// Both lay the picture out for the window's size as it really is, every frame.
// The events (keys, closing) are not read here: the platform pumps them and
// tells the window what to do.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/screen.h"
#include "platform/cpu_scaler.h"
#include "platform/crt_look.h"
#include "platform/overlay.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace intro {

// How the window is drawn. Auto: on the CPU where rendering would be in
// software (an X server that offers no direct rendering, such as Xvfb),
// otherwise by the GPU.
enum class WindowRenderer : std::uint8_t { Auto, Gpu, Cpu };

class SdlWindow {
 public:
  // SDL's video subsystem is set up by the caller and outlives the window.
  // `fullscreen`: how the window opens.
  SdlWindow(WindowRenderer renderer, ScaleMode scale, bool fullscreen, Look look = Look::Sharp);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Opens the 960 x 720 window (or fullscreen, as last set), cleared to black;
  // does nothing when it is open. False when SDL could not make a window.
  bool Open();
  void Close();
  bool is_open() const { return window_ != nullptr; }

  // Shows the Screen through the palette (0x??RRGGBB; the top byte is
  // ignored), with the viewer's panel and feedback line over or beside it
  // where given (overlay.h's places, for the window's size now).
  void Draw(std::span<const std::uint8_t, kScreenBytes> screen,
            std::span<const std::uint32_t, 256> palette, const OverlayImage* panel = nullptr,
            const OverlayImage* feedback = nullptr);

  // Fullscreen on the window's display, or back to the window it was. With a
  // window manager SDL asks it; without one the window itself is moved and
  // sized to cover the display, since nobody else will. While the window is
  // closed, sets how it opens.
  void SetFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }

  // The window's title, now and whenever it opens again.
  void SetTitle(const char* title);

  // True when frames go through the CPU scaler (after Open).
  bool uses_cpu() const { return cpu_; }

  // Whether the GPU path waits for the display's vertical blank as it
  // presents, so that no frame is torn; set before Open. vsync(): whether
  // the open renderer does.
  void SetVsync(bool on) { vsync_wanted_ = on; }
  bool vsync() const { return vsync_; }
  // The refresh of the display the window is on (display 0 before Open), in
  // whole hertz as SDL's display mode gives it; 0 when it is not known.
  int DisplayRefresh() const;
  // The look, from the next frame drawn; and whether the picture drew its
  // last frame with beam lines (Auto's choice for its size).
  void SetLook(Look look) { look_ = look; }
  Look look() const { return look_; }
  bool drew_crt() const { return drew_crt_; }

 private:
  void DrawGpu(std::span<const std::uint8_t, kScreenBytes> screen,
               std::span<const std::uint32_t, 256> palette, const OverlayImage* panel,
               const OverlayImage* feedback);
  void DrawCpu(std::span<const std::uint8_t, kScreenBytes> screen,
               std::span<const std::uint32_t, 256> palette, const OverlayImage* panel,
               const OverlayImage* feedback);
  // GPU: the image into its texture (made again for a new size), then
  // copied to its place, blended.
  void RenderOverlay(const OverlayImage& image, OverlayPlace place, SDL_Texture*& texture,
                     int& texture_w, int& texture_h);
  bool OpenGpu();
  // GPU: the CRT picture into its texture at the picture's size.
  bool DrawGpuCrt(std::span<const std::uint8_t, kScreenBytes> screen,
                  std::span<const std::uint32_t, 256> palette, const PicturePlace& place);

  const char* title_ = "intro";  // a string literal of the caller's
  WindowRenderer choice_;
  ScaleMode scale_;
  Look look_;
  bool drew_crt_ = false;
  bool fullscreen_ = false;
  bool window_manager_ = true;  // on a display without X11 facts, SDL's fullscreen is trusted
  bool cpu_ = false;
  bool vsync_wanted_ = false, vsync_ = false;
  int windowed_x_ = 0, windowed_y_ = 0, windowed_w_ = 960, windowed_h_ = 720;
  SDL_Window* window_ = nullptr;
  // GPU path.
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_ = nullptr;   // 320 x 200, nearest
  SDL_Texture* scaled_ = nullptr;  // 320s x 200s, linear (sharp)
  int scaled_factor_ = 0;
  SDL_Texture* panel_texture_ = nullptr;  // ARGB, blended, nearest
  SDL_Texture* feedback_texture_ = nullptr;
  int panel_w_ = 0, panel_h_ = 0, feedback_w_ = 0, feedback_h_ = 0;
  std::vector<std::uint32_t> overlay_argb_;
  // CPU path: the layout for the surface's size, and a frame in XRGB8888 for
  // a surface of another pixel format, converted by SDL.
  ScaleLayout layout_;
  std::vector<std::uint32_t> converted_;
  OverlayBlender panel_blender_, feedback_blender_;
  // The CRT look: its layout for the surface (CPU) or the picture (GPU), its
  // working buffers, and the GPU's texture and pixels.
  CrtLayout crt_layout_;
  CrtScratch crt_scratch_;
  SDL_Texture* crt_texture_ = nullptr;
  int crt_w_ = 0, crt_h_ = 0;
  std::vector<std::uint32_t> crt_pixels_;
};

}  // namespace intro
