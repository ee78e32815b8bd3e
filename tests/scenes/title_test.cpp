#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gfx/page.h"
#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"
#include "scene_test_support.h"
#include "support/checksum.h"

namespace intro {
namespace {

using scenetest::Always;
using scenetest::Chosen;
using test::Fnv1a64;
using scenetest::SceneRig;

std::vector<std::uint8_t> Page(std::size_t n = kPageBytes) { return std::vector<std::uint8_t>(n, 0); }

// One bright pixel: the smear pulls half of it one step left and trails a
// halving tail to the right; nothing moves further left. Every alignment
// against the 8-byte zero skip is tried.
TEST(Smear, KernelOfOneBrightPixel) {
  for (int k = 1000; k < 1010; ++k) {
    SCOPED_TRACE(k);
    auto p = Page();
    p[k] = 255;
    SmearPage(p);
    EXPECT_EQ(p[k - 2], 0);
    EXPECT_EQ(p[k - 1], 126);
    EXPECT_EQ(p[k], 62);
    EXPECT_EQ(p[k + 1], 30);
    EXPECT_EQ(p[k + 2], 14);
    EXPECT_EQ(p[k + 3], 6);
    EXPECT_EQ(p[k + 4], 2);
    EXPECT_EQ(std::count(p.begin(), p.end(), 0), 64000 - 6);
  }
}

// The left value is this pass's, the right one the old; the pixel's own value
// takes no part. Offsets 0 and 63999 take 0 for their missing neighbour.
TEST(Smear, InPlaceAndPageEnds) {
  auto p = Page();
  std::fill(p.begin(), p.begin() + 5, 10);
  p[63998] = 200;
  p[63999] = 77;
  SmearPage(p);
  EXPECT_EQ(p[0], 4);  // (0 + 10) div 2 - 1
  EXPECT_EQ(p[1], 6);  // (4 + 10) div 2 - 1
  EXPECT_EQ(p[2], 7);
  EXPECT_EQ(p[3], 7);
  EXPECT_EQ(p[4], 2);  // (7 + 0) div 2 - 1
  EXPECT_EQ(p[63997], 99);
  EXPECT_EQ(p[63998], 87);  // (99 + old 77) div 2 - 1
  EXPECT_EQ(p[63999], 42);  // (87 + 0) div 2 - 1
}

// The pass as written: one chain through the page.
void SerialSmear(std::vector<std::uint8_t>& p) {
  int left = 0;
  for (int i = 0; i < 64000; ++i) {
    const int v = (left + (i + 1 < 64000 ? p[i + 1] : 0)) / 2;
    left = v >= 1 ? v - 1 : v;
    p[i] = static_cast<std::uint8_t>(left);
  }
}

// The page is smeared in segments side by side; whatever the content, the
// result is that of the single chain. Nearly-all-255 pages take the serial way.
TEST(Smear, MatchesTheSerialPass) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    auto page = Page();
    const unsigned density = trial % 11;
    for (auto& v : page) v = random() % 10 < density ? static_cast<std::uint8_t>(random()) : 0;
    if (trial == 11) std::fill(page.begin(), page.end(), 255);
    if (trial == 12) for (std::size_t i = 0; i < page.size(); ++i) page[i] = i % 2 ? 255 : 254;
    if (trial == 13) std::fill(page.begin() + 7990, page.end(), 255);  // chains never meet
    if (trial == 14)  // a bright run at every segment start: the chains meet late
      for (int k = 0; k < 8; ++k) std::fill_n(page.begin() + 8000 * k, 60, 255);
    auto want = page;
    SerialSmear(want);
    SmearPage(page);
    ASSERT_EQ(page, want);
  }
}

TEST(Title, LightingKeepsBlackAndWrapsTheGlow) {
  std::vector<std::uint8_t> frame = Page(), glow = Page();
  const std::uint8_t f[] = {0, 5, 80, 80, 1};
  const std::uint8_t g[] = {9, 255, 3, 0, 254};
  std::copy(std::begin(f), std::end(f), frame.begin());
  std::copy(std::begin(g), std::end(g), glow.begin());
  LightLetters(frame, glow);
  EXPECT_EQ(std::vector<int>(frame.begin(), frame.begin() + 5), (std::vector<int>{0, 0, 4, 1, 255}));
}

// Column picks the vertical shift, row the horizontal one. With offset 20:
// W[60] = 1, W[70] = -3, W[160] = 14, W[170] = 11.
TEST(Title, WobbleShiftsByColumnAndRow) {
  SceneRig rig;
  std::vector<std::uint8_t> text = Page(), out = Page();
  for (std::size_t i = 0; i < kPageBytes; ++i) text[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  WobbleCopy(text, out, rig.s().tables, 20);
  EXPECT_EQ(out[320 * 50 + 40], text[320 * 51 + 37]);
  EXPECT_EQ(out[320 * 150 + 140], text[320 * 164 + 151]);
  EXPECT_EQ(out[320 * 150 + 40], text[320 * 151 + 51]);
  EXPECT_EQ(out[320 * 49 + 40], 0);  // outside the rectangle nothing is written
  EXPECT_EQ(out[320 * 50 + 281], 0);
}

struct TitleFrameLog {
  std::int16_t word, counter, wobble;
  std::size_t jumps;
};

// A complete title: 206 frames, five periods of 41 and the first of a sixth;
// the jump to order 8 once, on the first frame of the fifth word.
TEST(Title, CompleteRun) {
  SceneRig rig(Chosen(Always(3)));
  State& s = rig.s();
  std::vector<TitleFrameLog> log;
  rig.platform.set_on_present([&](auto, const DacPalette&, FrameSource) {
    log.push_back({s.WordCount, s.TitleCounter, s.WobbleOffset, rig.chosen().jumps.size()});
  });
  PlayLoop(s, ShowScene::Title);

  ASSERT_EQ(log.size(), 206u);
  EXPECT_EQ(rig.Frames(FrameSource::Title), 206u);
  for (int f = 0; f < 206; ++f) {
    SCOPED_TRACE(f);
    const int word = f / 41 + 1, k = f % 41;
    EXPECT_EQ(log[f].word, word);
    EXPECT_EQ(log[f].counter, -200 + 10 * k);
    EXPECT_EQ(log[f].wobble, 20 * word + 3 * (k + 1));
    EXPECT_EQ(log[f].jumps, f >= 164 ? 1u : 0u);
  }
  EXPECT_EQ(rig.chosen().jumps, std::vector<std::int16_t>{8});
  EXPECT_EQ(s.WordCount, 6);
  EXPECT_EQ(s.WobbleOffset, 123);
  EXPECT_EQ(s.TextString.length, 13);

  // The fifth word once more, into a cleared Page5: 80 where lit, else 0.
  EXPECT_TRUE(std::all_of(s.Page5.data(), s.Page5.data() + kPageBytes,
                          [](std::uint8_t v) { return v == 0 || v == 80; }));
  EXPECT_GT(std::count(s.Page5.data(), s.Page5.data() + kPageBytes, 80), 0);

  // 20 lines of four draws a frame.
  std::uint32_t lcg = 0;
  for (int i = 0; i < 206 * 80; ++i) LcgRandom(lcg, 2);
  EXPECT_EQ(s.LcgState, lcg);
}

// The glowing lines come from LcgRandom alone: another NextRandom seed changes
// the stripes of every presented frame and leaves the lines' page as it was.
TEST(Title, LinesAreTheSameWhateverTheSeed) {
  std::vector<std::uint8_t> lines[2];
  std::vector<std::uint64_t> shown[2];
  for (int run = 0; run < 2; ++run) {
    SceneRig rig(Chosen(Always(3)));
    State& s = rig.s();
    s.RandomState = run == 0 ? RandomState{0x384E, 0x0C22} : RandomState{0x0001, 0x0000};
    rig.platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette&,
                                    FrameSource) {
      shown[run].push_back(Fnv1a64(screen));
      if (shown[run].size() == 100) lines[run].assign(s.Page1.data(), s.Page1.data() + kPageBytes);
    });
    PlayLoop(s, ShowScene::Title);
  }
  ASSERT_EQ(shown[0].size(), 206u);
  ASSERT_EQ(shown[1].size(), 206u);
  for (int f = 0; f < 206; ++f) EXPECT_NE(shown[0][f], shown[1][f]) << "frame " << f;
  ASSERT_EQ(lines[0].size(), kPageBytes);
  EXPECT_GT(std::count_if(lines[0].begin(), lines[0].end(), [](std::uint8_t v) { return v != 0; }), 1000);
  EXPECT_EQ(lines[0], lines[1]);
}

TEST(Title, EscapeFromTheStartEndsAfterOneFrame) {
  SceneRig rig(Chosen(Always(3)));
  rig.HoldEscapeFrom(0);
  PlayLoop(rig.s(), ShowScene::Title);
  EXPECT_EQ(rig.Frames(FrameSource::Title), 1u);
  EXPECT_EQ(rig.s().WordCount, 1);
  EXPECT_EQ(rig.s().WobbleOffset, 23);
  EXPECT_TRUE(rig.chosen().jumps.empty());
}

// ESC in the fourth word period: no jump is ever made.
TEST(Title, EscapeBeforeTheFifthWordMakesNoJump) {
  SceneRig rig(Chosen(Always(3)));
  rig.HoldEscapeFrom(150);
  PlayLoop(rig.s(), ShowScene::Title);
  EXPECT_EQ(rig.Frames(FrameSource::Title), 150u);
  EXPECT_EQ(rig.s().WordCount, 4);
  EXPECT_TRUE(rig.chosen().jumps.empty());
}

}  // namespace
}  // namespace intro
