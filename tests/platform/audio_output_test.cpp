// What is heard now, worked out from the device's last callback: the frames
// pulled by then, the time since, the buffer and how many more the driver
// holds. A pure function, so the cases need no device and no wall clock.
#include "platform/audio_output.h"

#include <gtest/gtest.h>

namespace intro {
namespace {

TEST(EstimateHeardFrame, FollowsTheBufferJustFilledOnceTheQueueAheadHasPlayed) {
  constexpr std::int64_t kMs = 1'000'000;
  const struct {
    const char* what;
    std::int64_t pulled, elapsed_ns, buffer;
    int queued;
    std::int64_t heard;
  } cases[] = {
      {"sleeping driver, at the callback", 1024, 0, 512, 0, 512},
      {"sleeping driver, 5 ms on", 1024, 5 * kMs, 512, 0, 512 + 240},
      {"double-buffered, at the callback", 1024, 0, 512, 1, 0},
      {"double-buffered, 5 ms on", 2048, 5 * kMs, 512, 1, 1024 + 240},
      {"the first buffer, not yet heard", 512, 0, 512, 1, -512},
      {"held at the last frame pulled after a late callback", 1024, 50 * kMs, 512, 0, 1023},
      {"a time before the callback counts as the callback", 1024, -3 * kMs, 512, 0, 512},
      {"a rate's fraction of a frame rounds down", 1024, 20'833, 512, 0, 512},
      {"a rate's whole frame", 1024, 20'834, 512, 0, 513},
      {"a buffer of 0 counts as 1", 10, 0, 0, 0, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EstimateHeardFrame(c.pulled, c.elapsed_ns, c.buffer, c.queued, 48000), c.heard) << c.what;
}

}  // namespace
}  // namespace intro
