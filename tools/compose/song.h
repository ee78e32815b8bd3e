// song.h -- the soundtrack of the intro, composed as an S3M module.
//
// Eight channels at speed 6, tempo 128: a row is 6 ticks of 2.5/128 s, a
// 64-row pattern 7.5 s, four bars of 4/4 at 128 beats a minute. The show
// drives the song through its order positions:
//   0-2   start-up: a pad swelling, a rise, the beat (the show jumps away at once)
//   3     title theme; 4-7 carry on from it when the title is cut short
//   8-10  the warped ring: build-up, full band, a break from row 32 of 10
//   11-12 the landscape: broken beat and arpeggios, falling away in 12's
//         second half
//   13    texture passages: bells over a held chord, building to
//   14    the tunnel's drive, and
//   15    a lift a tone higher under the plasma;
//   16    the final chord, fading out;
//   17    the start-up pad again, leading round to 0.
#pragma once

#include <cstdint>
#include <vector>

#include "s3m/s3m_writer.h"

namespace compose {

constexpr int kChannels = 8;
constexpr std::uint8_t kSpeed = 6;
constexpr std::uint8_t kTempo = 128;
constexpr int kOrderCount = 18;

s3m::Module ComposeSoundtrack();

// The module file's bytes.
std::vector<std::uint8_t> SoundtrackBytes();

}  // namespace compose
