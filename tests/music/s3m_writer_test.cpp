// The writer's files as the library reads them: counts, layout fields, both
// sample widths, and the order markers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "music/fixtures.h"
#include "music/module_player.h"

namespace intro {
namespace {

std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(S3mWriter, HeaderLayout) {
  const auto bytes = fixtures::SongBytes({0, 1, 2});  // odd: padded to 4
  ASSERT_GE(bytes.size(), 0x60u);
  EXPECT_EQ(0, std::memcmp(bytes.data() + 0x2C, "SCRM", 4));
  EXPECT_EQ(U16(bytes, 0x20), 4);  // orders
  EXPECT_EQ(U16(bytes, 0x22), 1);  // instruments
  EXPECT_EQ(U16(bytes, 0x24), 3);  // patterns
  EXPECT_EQ(U16(bytes, 0x2A), 2);  // unsigned samples
  EXPECT_EQ(bytes[0x60 + 3], s3m::kOrderEnd);
  // Channels: L1 R1 L2 R2, the rest unused.
  EXPECT_EQ(bytes[0x40], 0);
  EXPECT_EQ(bytes[0x41], 8);
  EXPECT_EQ(bytes[0x42], 1);
  EXPECT_EQ(bytes[0x43], 9);
  EXPECT_EQ(bytes[0x44], 255);
  // The instrument header and the patterns sit at their parapointers.
  const std::size_t instrument = U16(bytes, 0x60 + 4) * 16u;
  EXPECT_EQ(bytes[instrument], 1);
  EXPECT_EQ(0, std::memcmp(bytes.data() + instrument + 0x4C, "SCRS", 4));
  EXPECT_EQ(bytes[instrument + 0x1F], 1);  // looped, 8-bit
  const std::size_t pattern = U16(bytes, 0x60 + 4 + 2) * 16u;
  const std::size_t next = U16(bytes, 0x60 + 4 + 4) * 16u;
  EXPECT_LE(pattern + U16(bytes, pattern), next);  // the length word counts itself
  EXPECT_GT(U16(bytes, pattern), 64);  // at least one end-of-row byte a row
  EXPECT_EQ(bytes.size() % 16, 0u);
}

TEST(S3mWriter, LibraryLoadsItWithoutWarnings) {
  for (const bool sixteen_bit : {false, true}) {
    const auto bytes = s3m::Write(fixtures::Song({0, 1, 2, 1}, 3, sixteen_bit));
    std::string error;
    const auto player = ModulePlayer::Open(bytes, error);
    ASSERT_TRUE(player) << error;
    EXPECT_TRUE(player->Warnings().empty()) << player->Warnings().front();
    EXPECT_EQ(player->OrderCount(), 4);
    EXPECT_NEAR(player->DurationSeconds(), 4 * 64 * 0.06, 1e-6);
  }
}

// The same waveform stored at 8 and at 16 bits sounds the same: the width flag
// and the sample format field are read as written.
TEST(S3mWriter, EightAndSixteenBitSamplesSoundAlike) {
  std::vector<std::int16_t> out[2];
  for (int wide = 0; wide < 2; ++wide) {
    std::string error;
    const auto player = ModulePlayer::Open(s3m::Write(fixtures::Song({0}, 1, wide)), error);
    ASSERT_TRUE(player) << error;
    out[wide].resize(2 * 9600);
    player->Render(48000, out[wide]);
  }
  int peak = 0, worst = 0;
  for (std::size_t i = 0; i < out[0].size(); ++i) {
    peak = std::max(peak, std::abs(int{out[1][i]}));
    worst = std::max(worst, std::abs(out[0][i] - out[1][i]));
  }
  EXPECT_GT(peak, 2000);
  EXPECT_LT(worst, peak / 20);
}

TEST(S3mWriter, OrderMarkersSurvive) {
  std::string error;
  const auto player = ModulePlayer::Open(fixtures::SongBytes({0, 254, 1, 255, 2, 255}), error);
  ASSERT_TRUE(player) << error;
  EXPECT_EQ(player->OrderCount(), 5);  // the trailing 255 is not counted
}

}  // namespace
}  // namespace intro
