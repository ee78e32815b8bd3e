// sdl_window.cpp -- the window, its fullscreen, and its two presentation paths.
// The picture keeps the 4:3 shape it had on a CRT (pixels 5:6 wide to high):
// scaled by the largest whole factor with nearest neighbour, then linearly to
// the 4:3 size ("sharp bilinear"), letterboxed in any window shape; or, with
// ScaleMode::Integer, only by the whole factor, with black borders.
#include "platform/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/x11_probe.h"

namespace intro {

SdlWindow::SdlWindow(WindowRenderer renderer, ScaleMode scale, bool fullscreen, Look look)
    : choice_(renderer), scale_(scale), look_(look), fullscreen_(fullscreen) {}

SdlWindow::~SdlWindow() { Close(); }

void SdlWindow::SetTitle(const char* title) {
  title_ = title;
  if (window_ && !X11ConnectionLost()) SDL_SetWindowTitle(window_, title_);
}

bool SdlWindow::Open() {
  if (window_) return true;
  if (X11ConnectionLost()) return false;
  // Hidden until the path and the size are settled, so it never shows at the
  // wrong size first.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  window_ = SDL_CreateWindow(title_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowed_w_,
                             windowed_h_, flags);
  if (!window_) return false;
  SDL_SetWindowMinimumSize(window_, 320, 240);

  const std::optional<X11Facts> x11 = ProbeX11(window_);
  window_manager_ = !x11 || x11->window_manager;
  const bool software = x11 && !x11->direct_rendering;
  cpu_ = choice_ == WindowRenderer::Cpu || (choice_ == WindowRenderer::Auto && software);
  if (!cpu_ && !OpenGpu()) cpu_ = true;  // no accelerated renderer: the CPU does it
  if (cpu_) {
    // The window surface must be the window system's own image: by default
    // SDL would put it in an OpenGL texture, which is what this path avoids.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }

  const bool wanted = fullscreen_;
  fullscreen_ = false;
  if (wanted) SetFullscreen(true);
  SDL_ShowWindow(window_);
  WatchX11Window(window_);  // as it is now: a renderer may have made it anew
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
  if (cpu_) {
    if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
      SDL_FillRect(surface, nullptr, 0);
      SDL_UpdateWindowSurface(window_);
    }
  } else {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }
  return true;
}

bool SdlWindow::OpenGpu() {
  renderer_ = SDL_CreateRenderer(
      window_, -1, static_cast<Uint32>(SDL_RENDERER_ACCELERATED) | (vsync_wanted_ ? static_cast<Uint32>(SDL_RENDERER_PRESENTVSYNC) : 0u));
  if (!renderer_) return false;
  SDL_RendererInfo info;
  vsync_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  // The renderers refuse 8-bit palette textures: the palette is expanded into 32 bits.
  frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                             kWidth, kHeight);
  if (!frame_) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return false;
  }
  SDL_SetTextureScaleMode(frame_, SDL_ScaleModeNearest);
  return true;
}

void SdlWindow::Close() {
  WatchX11Window(nullptr);  // its DestroyNotify is ours now
  // Over a broken connection SDL would wait for ever for the server to
  // confirm the window's end: the window is let go without a word to it.
  if (!X11ConnectionLost()) {
    if (panel_texture_) SDL_DestroyTexture(panel_texture_);
    if (feedback_texture_) SDL_DestroyTexture(feedback_texture_);
    if (scaled_) SDL_DestroyTexture(scaled_);
    if (crt_texture_) SDL_DestroyTexture(crt_texture_);
    if (frame_) SDL_DestroyTexture(frame_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }
  panel_texture_ = feedback_texture_ = nullptr;
  panel_w_ = panel_h_ = feedback_w_ = feedback_h_ = 0;
  scaled_ = frame_ = crt_texture_ = nullptr;
  crt_w_ = crt_h_ = 0;
  crt_layout_ = CrtLayout{};
  crt_pixels_.clear();
  crt_pixels_.shrink_to_fit();
  renderer_ = nullptr;
  vsync_ = false;
  window_ = nullptr;
  scaled_factor_ = 0;
  layout_ = ScaleLayout{};
  converted_.clear();
  converted_.shrink_to_fit();
}

int SdlWindow::DisplayRefresh() const {
  if (X11ConnectionLost()) return 0;
  const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return std::max(0, mode.refresh_rate);
}

void SdlWindow::SetFullscreen(bool on) {
  if (!window_ || X11ConnectionLost()) {
    fullscreen_ = on;
    return;
  }
  if (on == fullscreen_) return;
  if (window_manager_) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  } else if (on) {
    // Nobody will resize the window for a fullscreen request: it covers its
    // display itself, without a border, and keeps its windowed place to go back to.
    SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
    SDL_GetWindowSize(window_, &windowed_w_, &windowed_h_);
    SDL_Rect bounds{0, 0, 0, 0};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDisplayBounds(display, &bounds) != 0) return;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
  } else {
    SDL_SetWindowSize(window_, windowed_w_, windowed_h_);
    SDL_SetWindowPosition(window_, windowed_x_, windowed_y_);
    SDL_SetWindowBordered(window_, SDL_TRUE);
  }
  fullscreen_ = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
}

void SdlWindow::Draw(std::span<const std::uint8_t, kScreenBytes> screen,
                     std::span<const std::uint32_t, 256> palette, const OverlayImage* panel,
                     const OverlayImage* feedback) {
  if (!window_ || X11ConnectionLost()) return;
  if (cpu_) {
    DrawCpu(screen, palette, panel, feedback);
  } else {
    DrawGpu(screen, palette, panel, feedback);
  }
}

namespace {

// Where the panel and the feedback go in an output of this size.
void PlaceOverlays(int out_w, int out_h, ScaleMode scale, const OverlayImage* panel,
                   const OverlayImage* feedback, OverlayPlace& panel_at, OverlayPlace& feedback_at) {
  const PicturePlace p = PlacePicture(out_w, out_h, scale);
  if (panel) panel_at = PlacePanel(out_w, out_h, p.x, p.y, p.width, p.height, p.factor, *panel);
  if (feedback)
    feedback_at = PlaceFeedback(out_w, out_h, p.x, p.y, p.width, p.height, p.factor, *feedback);
}

}  // namespace

void SdlWindow::DrawCpu(std::span<const std::uint8_t, kScreenBytes> screen,
                        std::span<const std::uint32_t, 256> palette, const OverlayImage* panel,
                        const OverlayImage* feedback) {
  // The surface has the window's size as SDL last heard it from the window
  // system; SDL makes a new one after a resize.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  const bool crt = UsesCrt(look_, PlacePicture(surface->w, surface->h, scale_).height);
  drew_crt_ = crt;
  if (!crt && (surface->w != layout_.out_width || surface->h != layout_.out_height))
    layout_ = MakeScaleLayout(surface->w, surface->h, scale_);
  if (crt && (surface->w != crt_layout_.out_width || surface->h != crt_layout_.out_height))
    crt_layout_ = MakeCrtLayout(surface->w, surface->h, scale_);
  const auto scale = [&](std::span<std::uint32_t> pixels, int pitch) {
    return crt ? CrtFrame(crt_layout_, screen, palette, pixels, pitch, crt_scratch_)
               : ScaleFrame(layout_, screen, palette, pixels, pitch);
  };
  const auto w = static_cast<std::size_t>(surface->w), h = static_cast<std::size_t>(surface->h);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  // X11's surfaces are XRGB8888 (SDL's RGB888): drawn in place. Any other
  // format is drawn aside and converted by SDL.
  OverlayPlace panel_at, feedback_at;
  PlaceOverlays(surface->w, surface->h, scale_, panel, feedback, panel_at, feedback_at);
  const auto overlays = [&](std::span<std::uint32_t> pixels, int pitch) {
    if (panel) panel_blender_.Blend(*panel, panel_at, pixels, surface->w, surface->h, pitch);
    if (feedback) feedback_blender_.Blend(*feedback, feedback_at, pixels, surface->w, surface->h, pitch);
  };
  if (surface->format->format == SDL_PIXELFORMAT_RGB888 && surface->pitch % 4 == 0) {
    const int pitch = surface->pitch / 4;
    const std::span<std::uint32_t> pixels(static_cast<std::uint32_t*>(surface->pixels),
                                          static_cast<std::size_t>(pitch) * h);
    if (scale(pixels, pitch)) overlays(pixels, pitch);
  } else {
    converted_.resize(w * h);
    if (scale(converted_, surface->w)) {
      overlays(converted_, surface->w);
      SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_RGB888, converted_.data(),
                        surface->w * 4, surface->format->format, surface->pixels, surface->pitch);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
}

void SdlWindow::RenderOverlay(const OverlayImage& image, OverlayPlace place, SDL_Texture*& texture,
                              int& texture_w, int& texture_h) {
  if (place.scale <= 0 || image.empty()) return;
  if (!texture || texture_w != image.width || texture_h != image.height) {
    if (texture) SDL_DestroyTexture(texture);
    texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                image.width, image.height);
    texture_w = texture_h = 0;
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    texture_w = image.width;
    texture_h = image.height;
  }
  overlay_argb_.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  OverlayArgb(image, overlay_argb_);
  SDL_UpdateTexture(texture, nullptr, overlay_argb_.data(), image.width * 4);
  const SDL_Rect dest{place.x, place.y, image.width * place.scale, image.height * place.scale};
  SDL_RenderCopy(renderer_, texture, nullptr, &dest);
}

void SdlWindow::DrawGpu(std::span<const std::uint8_t, kScreenBytes> screen,
                        std::span<const std::uint32_t, 256> palette, const OverlayImage* panel,
                        const OverlayImage* feedback) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_, nullptr, &pixels, &pitch) == 0) {
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
      const std::uint8_t* src = screen.data() + y * kWidth;
      for (int x = 0; x < kWidth; ++x) row[x] = 0xFF000000u | palette[src[x]];
    }
    SDL_UnlockTexture(frame_);
  }
  // The renderer's output size is the window's drawable size in pixels now.
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const PicturePlace place = PlacePicture(out_w, out_h, scale_);
  // The overlays go over the picture, last.
  const auto present = [&] {
    OverlayPlace panel_at, feedback_at;
    PlaceOverlays(out_w, out_h, scale_, panel, feedback, panel_at, feedback_at);
    if (panel) RenderOverlay(*panel, panel_at, panel_texture_, panel_w_, panel_h_);
    if (feedback) RenderOverlay(*feedback, feedback_at, feedback_texture_, feedback_w_, feedback_h_);
    SDL_RenderPresent(renderer_);
  };
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (place.factor == 0) {
    present();
    return;
  }
  const SDL_Rect dest{place.x, place.y, place.width, place.height};
  drew_crt_ = UsesCrt(look_, place.height);
  if (drew_crt_ && DrawGpuCrt(screen, palette, place)) {
    SDL_RenderCopy(renderer_, crt_texture_, nullptr, &dest);  // one to one
    present();
    return;
  }
  if (scale_ == ScaleMode::Integer) {
    SDL_RenderCopy(renderer_, frame_, nullptr, &dest);  // whole factor, nearest
    present();
    return;
  }
  if (place.factor != scaled_factor_ && SDL_RenderTargetSupported(renderer_)) {
    if (scaled_) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                kWidth * place.factor, kHeight * place.factor);
    if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    scaled_factor_ = place.factor;
  }
  if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
    SDL_RenderCopy(renderer_, frame_, nullptr, nullptr);  // whole factor, nearest
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);  // to 4:3, linear
  } else {
    SDL_RenderCopy(renderer_, frame_, nullptr, &dest);
  }
  present();
}

bool SdlWindow::DrawGpuCrt(std::span<const std::uint8_t, kScreenBytes> screen,
                           std::span<const std::uint32_t, 256> palette, const PicturePlace& place) {
  // The whole picture, also where the output crops it (an integer picture
  // larger than the window): the renderer clips the copy.
  if (!crt_texture_ || crt_w_ != place.width || crt_h_ != place.height) {
    if (crt_texture_) SDL_DestroyTexture(crt_texture_);
    crt_w_ = crt_h_ = 0;
    crt_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     place.width, place.height);
    if (!crt_texture_) return false;
    SDL_SetTextureScaleMode(crt_texture_, SDL_ScaleModeNearest);
    crt_w_ = place.width;
    crt_h_ = place.height;
    crt_layout_ = MakeCrtPicture(place.width, place.height);
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(crt_texture_, nullptr, &pixels, &pitch) != 0) return false;
  bool drawn = false;
  if (pitch % 4 == 0) {
    const std::span<std::uint32_t> out(static_cast<std::uint32_t*>(pixels),
                                       static_cast<std::size_t>(pitch / 4) * static_cast<std::size_t>(crt_h_));
    drawn = CrtFrame(crt_layout_, screen, palette, out, pitch / 4, crt_scratch_);
  }
  SDL_UnlockTexture(crt_texture_);
  return drawn;
}

}  // namespace intro
