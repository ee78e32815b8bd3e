// The cloud texture and the square scatter: the two passages that build the
// finale's background and texture while screen transitions play.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"
#include "scene_test_support.h"
#include "support/checksum.h"

namespace intro {
namespace {

using scenetest::SceneRig;

const std::vector<FrameSource> kTransitions2 = {FrameSource::TransitionStripes, FrameSource::TransitionBlur,
                                                FrameSource::TransitionStripes, FrameSource::TransitionBlur};

TEST(Clouds, AccumulationCarriesIntoTheRightByte) {
  std::vector<std::uint8_t> p(kPageBytes, 0);
  AddCloudUnit(p, 500);
  EXPECT_EQ(p[500], 96);
  EXPECT_EQ(p[501], 96);
  AddCloudUnit(p, 500);
  EXPECT_EQ(p[500], 192);
  EXPECT_EQ(p[501], 192);
  AddCloudUnit(p, 500);
  EXPECT_EQ(p[500], 32);  // 288 mod 256
  EXPECT_EQ(p[501], 33);  // the carry
  EXPECT_EQ(p[502], 0);   // a carry out of the right byte is lost

  std::vector<std::uint8_t> q(kPageBytes, 0);
  AddCloudUnit(q, 10);
  AddCloudUnit(q, 11);
  EXPECT_EQ((std::vector<int>{q[10], q[11], q[12]}), (std::vector<int>{96, 192, 96}));
}

TEST(Clouds, StrokesStayAboveTheLastBytesOfTheLastRow) {
  std::vector<std::uint8_t> p(kPageBytes, 0);
  std::uint32_t lcg = 0;
  AccumulateStrokes(p, lcg);
  std::uint32_t want = 0;
  for (int i = 0; i < 5 * 320 * 199; ++i) LcgRandom(want, 2);
  EXPECT_EQ(lcg, want);
  EXPECT_TRUE(std::all_of(p.begin() + 63880, p.end(), [](std::uint8_t v) { return v == 0; }));
  EXPECT_NE(p[0], 0);
}

TEST(Clouds, SmoothingIsABoxAverageModulo256) {
  struct Case {
    int a, b, c, d, want;
  };
  const Case cases[] = {
      {200, 10, 100, 20, 18},  // a + c >= 256: ((330 + 1) mod 256) div 4
      {63, 63, 63, 63, 63},    {64, 0, 0, 0, 16},      {0, 0, 0, 0, 0},
      {128, 0, 128, 0, 0},     // k = 1: 257 mod 256 = 1
      {255, 255, 255, 255, 63}, {0, 255, 0, 1, 0},     // no carry from b + d
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
    std::vector<std::uint8_t> p(kPageBytes, 0);
    p[1000] = c.a, p[1001] = c.b, p[1320] = c.c, p[1321] = c.d;
    SmoothClouds(p);
    EXPECT_EQ(p[1000], c.want);
  }
}

// The last output (offset 63679) would read offset 64000 as its lower-right input: 0.
TEST(Clouds, LastSmoothedPixelReadsZeroPastThePage) {
  std::vector<std::uint8_t> p(kPageBytes, 0);
  p[63679] = 200, p[63680] = 10, p[63999] = 100;
  SmoothClouds(p);
  EXPECT_EQ(p[63679], 13);  // ((310 + 1) mod 256) div 4
  EXPECT_EQ(p[63999], 100);  // row 199 is never written by a pass
}

TEST(Clouds, TextureTwiceOnTheSamePage) {
  SceneRig rig;
  State& s = rig.s();
  BuildCloudTexture(s);
  EXPECT_EQ(rig.platform.labels(), kTransitions2);
  const auto dark = [&] {
    return std::all_of(s.Page5.data(), s.Page5.data() + kPageBytes, [](std::uint8_t v) { return v <= 63; });
  };
  const auto row199_clear = [&] {
    return std::all_of(s.Page5.data() + 63680, s.Page5.data() + kPageBytes, [](std::uint8_t v) { return v == 0; });
  };
  EXPECT_TRUE(dark());
  EXPECT_TRUE(row199_clear());
  const std::vector<std::uint8_t> first(s.Page5.data(), s.Page5.data() + kPageBytes);
  EXPECT_GT(std::count_if(first.begin(), first.end(), [](std::uint8_t v) { return v > 0; }), 30000);

  BuildCloudTexture(s);  // builds on the first
  EXPECT_TRUE(dark());
  EXPECT_TRUE(row199_clear());
  EXPECT_NE(std::vector<std::uint8_t>(s.Page5.data(), s.Page5.data() + kPageBytes), first);
}

std::vector<std::uint8_t> Texture() { return std::vector<std::uint8_t>(kPage2Bytes, 0); }

// Offsets of the texels that are 11 after one square on zeros.
std::vector<int> Covered(const std::vector<std::uint8_t>& t) {
  std::vector<int> o;
  for (int i = 0; i < static_cast<int>(t.size()); ++i)
    if (t[i] == 11) o.push_back(i);
  return o;
}

TEST(Squares, RunsGoOnIntoTheNextRow) {
  auto t = Texture();
  AddSquare(t, 250, 10);
  const auto c = Covered(t);
  ASSERT_EQ(c.size(), 361u);
  EXPECT_EQ(c.front(), 256 * 10 + 250);
  EXPECT_EQ(t[256 * 10 + 249], 0);
  EXPECT_EQ(t[256 * 10 + 255], 11);
  EXPECT_EQ(t[256 * 11 + 12], 11);  // run of row 10: columns 250-255, then 0-12 of row 11
  EXPECT_EQ(t[256 * 28 + 12], 11);  // the last run starts in row 28
  EXPECT_EQ(t[256 * 29 + 12], 11);
  EXPECT_EQ(t[256 * 29 + 13], 0);
}

TEST(Squares, WrapsPastTheLastOffset) {
  auto t = Texture();
  AddSquare(t, 255, 255);  // starts at offset 65535, the last byte
  EXPECT_EQ(Covered(t).size(), 361u);
  EXPECT_EQ(t[65535], 11);
  for (int o = 0; o <= 17; ++o) EXPECT_EQ(t[o], 11) << o;
  EXPECT_EQ(t[18], 0);
  EXPECT_EQ(t[255], 11);  // second run: 65535 + 256 wraps to 255
  EXPECT_EQ(t[254], 0);
  EXPECT_EQ(t[65534], 0);
}

TEST(Squares, OverlapsPileUpAndWrap) {
  auto t = Texture();
  for (int n = 0; n < 23; ++n) AddSquare(t, 40, 40);
  EXPECT_EQ(t[256 * 45 + 45], 253);
  AddSquare(t, 40, 40);
  EXPECT_EQ(t[256 * 45 + 45], 8);
}

// Pass 1: batch, transition, batch, transition. Pass 2: each batch between
// two transitions. 200 squares a batch, two draws of range 256 each; a
// transition draws 15000 of range 3; every draw advances the one generator
// by one step. Which squares land where (so the order of the draws) is
// pinned by the texture's checksum; the squares' count by the sum of its
// bytes: 11 on 361 texels each, modulo 256.
TEST(Squares, PassesDrawInTheirOrder) {
  const struct {
    int pass;
    std::size_t presents, draws;
    const char* checksum;
  } cases[] = {{1, 4, 2 * 400 + 2 * 15000, "4bf23e0883f2759f"},
               {2, 8, 2 * 400 + 4 * 15000, "3182876dbedd4ae9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pass);
    SceneRig rig;
    State& s = rig.s();
    RandomState r = s.RandomState;
    for (std::size_t i = 0; i < c.draws; ++i) NextRandom(r, 2);
    SquareScatter(s, c.pass);
    EXPECT_EQ(rig.platform.labels().size(), c.presents);
    EXPECT_EQ(s.RandomState.s0, r.s0);
    EXPECT_EQ(s.RandomState.s1, r.s1);
    const std::span<const std::uint8_t> texture(s.Page2.data(), kPage2Bytes);
    unsigned sum = 0;
    for (const std::uint8_t b : texture) sum += b;
    EXPECT_EQ(sum % 256, 400u * 361 * 11 % 256);
    EXPECT_EQ(test::Hex16(test::Fnv1a64(texture)), c.checksum);
  }
}

}  // namespace
}  // namespace intro
