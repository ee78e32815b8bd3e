#include "platform/headless_platform.h"

namespace intro {

void HeadlessPlatform::SetVideoMode(int mode) {
  video_mode_ = mode;
  mode_changes_.push_back(mode);
  if (mode == 0x13) palette_ = Palette{};  // black until the ramp is loaded
}

void HeadlessPlatform::SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                                   std::uint8_t blue) {
  SetPaletteEntry(palette_, index, red, green, blue);
}

void HeadlessPlatform::Present(std::span<const std::uint8_t, kScreenBytes> screen,
                               FrameSource source) {
  ++clock_.frames;
  labels_.push_back(source);
  if (on_present_) on_present_(screen, source);
}

}  // namespace intro
