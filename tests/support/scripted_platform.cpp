/*
 * Plays a test's script against a virtual clock. Present moves the clock on and Idle leaves it
 * where it is, and both refresh the overlay through Draw. NextViewerKey times its keys by the
 * counts those two keep.
 */
#include "support/scripted_platform.h"

namespace intro {

void ScriptedPlatform::Present(std::span<const std::uint8_t, kScreenBytes> screen,
                           const DacPalette& palette, FrameSource source) {
  ++clock_.frames;
  labels_.push_back(source);
  Draw(true);
  if (on_present_) on_present_(screen, palette, source);
}

void ScriptedPlatform::Draw(bool new_frame) {
  if (!overlay_source_) return;
  OverlayRequest request;
  request.new_frame = new_frame;
  request.lines_always = lines_always_;
  request.stats.rate = clock_.fps;
  // The serial marks new feedback, not the text: one message drawn over 50 frames is kept once,
  // the same words under a new serial again.
  const std::uint64_t serial = overlay_.feedback_serial;
  overlay_ = overlay_source_->OverlayFor(request);
  if (overlay_.feedback_serial != serial && !overlay_.feedback.empty())
    feedbacks_.push_back({overlay_.feedback, clock_.frames});
}

bool ScriptedPlatform::NextViewerKey(ViewerKey& key) {
  if (next_key_ >= keys_.size()) return false;
  const ScriptedKey& next = keys_[next_key_];
  // Both waits must be over: with frames 5 and idles 2, two Idle calls at frame 3 are not enough.
  if (clock_.frames < next.frames || idles_since_key_ < next.idles) return false;
  key = next.key;
  seek_ = next.seek;
  ++next_key_;
  idles_since_key_ = 0;
  return true;
}

void ScriptedPlatform::Idle(std::span<const std::uint8_t, kScreenBytes>, const DacPalette&) {
  ++idles_;
  ++idles_since_key_;
  Draw(false);
  // A paused show presents nothing, so a key waiting for more frames never comes.
  if (next_key_ >= keys_.size() || keys_[next_key_].frames > clock_.frames) stuck_ = true;
}

}  // namespace intro
