// The audio output's two pure functions. What is heard now, worked out from
// the device's last callback: the frames pulled by then, the time since, the
// buffer and how many more the driver holds; so the cases need no device and
// no wall clock. And the volume applied to what is pulled.
#include "platform/audio_output.h"

#include <gtest/gtest.h>

#include <vector>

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

// The gain is (percent / 100)^2, each sample rounded to nearest, halves away
// from zero; the ends of the range and beyond it are exact.
TEST(ApplyVolume, ScalesEverySampleByTheSquareOfThePercent) {
  const struct {
    int percent;
    std::vector<std::int16_t> in, out;
  } cases[] = {
      {100, {32767, -32768, 1, -1, 0}, {32767, -32768, 1, -1, 0}},
      {150, {32767, -32768, 1234}, {32767, -32768, 1234}},
      {0, {32767, -32768, 1, -1}, {0, 0, 0, 0}},
      {-20, {32767, -32768}, {0, 0}},
      {50, {32767, -32768, 1000, -1000, 2, -2, 1, -1}, {8192, -8192, 250, -250, 1, -1, 0, 0}},
      {90, {10000, -10000, 32767, -32768}, {8100, -8100, 26541, -26542}},
      {10, {32767, -32768, 50, -50, 49}, {328, -328, 1, -1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<std::int16_t> samples = c.in;
    ApplyVolume(samples, c.percent);
    EXPECT_EQ(samples, c.out) << c.percent << "%";
  }
}

}  // namespace
}  // namespace intro
