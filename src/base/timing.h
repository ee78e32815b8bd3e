// timing.h -- the show's rates, each written once.
#pragma once

namespace intro {

// The refresh rate of the VGA's 320 x 200 mode: live play presents at most
// this many frames a second unless --fps says otherwise.
constexpr double kVgaRefreshHz = 70.086;
// A recording's virtual clock: the show presents this many frames per
// virtual second.
constexpr int kRecordFps = 70;
// Every song is rendered at this rate, stereo, 16-bit.
constexpr int kAudioRate = 48000;

}  // namespace intro
