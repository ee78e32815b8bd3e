/*
 * Drives a scripted show by two counts: Present advances the shared clock, Idle counts pauses, and
 * NextViewerKey gives the next key in list order once both counts reach it, while Idle raises the
 * quit flag when no key can still come.
 */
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

bool HeadlessPlatform::NextViewerKey(ViewerKey& key) {
  if (next_key_ >= keys_.size()) return false;
  const ScriptedKey& next = keys_[next_key_];
  // Keys queue strictly: one with frames 10 and idles 2 holds back those after it until both are
  // met.
  if (clock_.frames < next.frames || idles_since_key_ < next.idles) return false;
  key = next.key;
  seek_ = next.seek;
  ++next_key_;
  idles_since_key_ = 0;
  return true;
}

void HeadlessPlatform::Idle(std::span<const std::uint8_t, kScreenBytes>) {
  ++idles_;
  ++idles_since_key_;
  // A paused show presents nothing, so a key waiting for more frames never comes.
  if (next_key_ >= keys_.size() || keys_[next_key_].frames > clock_.frames) stuck_ = true;
}

}  // namespace intro
