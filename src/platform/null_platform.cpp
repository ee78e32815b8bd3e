/*
 * Advances the virtual clock one frame per present and gives out scripted viewer keys by frames
 * presented and Idle calls counted.
 */
#include "platform/null_platform.h"

namespace intro {

void NullPlatform::Present(std::span<const std::uint8_t, kScreenBytes> screen,
                           const DacPalette& palette, FrameSource source) {
  // Counted before the callback runs, so the callback finds this frame already included.
  ++clock_.frames;
  labels_.push_back(source);
  if (on_present_) on_present_(screen, palette, source);
}

bool NullPlatform::NextViewerKey(ViewerKey& key) {
  if (next_key_ >= keys_.size()) return false;
  const ScriptedKey& next = keys_[next_key_];
  // Both must hold: with frames 10 and idles 2, ten presents and two Idle calls since the previous
  // key.
  if (clock_.frames < next.frames || idles_since_key_ < next.idles) return false;
  key = next.key;
  seek_ = next.seek;
  ++next_key_;
  idles_since_key_ = 0;
  return true;
}

void NullPlatform::Idle(std::span<const std::uint8_t, kScreenBytes>, const DacPalette&) {
  ++idles_;
  // A key short only of idles comes nearer with each call, so it never sets stuck_.
  ++idles_since_key_;
  // A paused show presents nothing, so a key waiting for more frames never comes.
  if (next_key_ >= keys_.size() || keys_[next_key_].frames > clock_.frames) stuck_ = true;
}

}  // namespace intro
