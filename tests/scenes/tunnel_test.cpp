#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "show/state.h"
#include "scenes/scene_steps.h"
#include "scenes/scenes.h"
#include "scene_test_support.h"

namespace intro {
namespace {

using scenetest::At;
using scenetest::Chosen;
using scenetest::EndAt;
using scenetest::PerFrame;
using scenetest::SceneRig;


TEST(Tunnel, PassFoldsTheLastTextureRows) {
  std::vector<std::uint8_t> frame(kPageBytes, 200), angle(kPageBytes, 5), depth(kPageBytes, 250),
      texture(kPage2Bytes, 0), shown(kPageBytes, 0);
  texture[256 * 1 + 7] = 9;      // texel (7, 1)
  texture[256 * 251 + 7] = 99;   // never read: row 251 folds onto row 1
  texture[256 * 5 + 4] = 30;     // texel (4, 5)
  TunnelPass(frame, angle, depth, texture, 2, 1, frame, shown);  // pixel 0: angle 7, depth 251
  EXPECT_EQ(frame[0], 209);
  angle.assign(kPageBytes, 250);
  depth.assign(kPageBytes, 5);
  frame.assign(kPageBytes, 230);
  TunnelPass(frame, angle, depth, texture, 10, 0, frame, shown);  // angle 250 + 10 wraps to 4
  EXPECT_EQ(frame[0], 4);  // (230 + 30) mod 256
}

// Every (angle, depth) pair, at offsets around the wraps and the fold, by
// both vector widths where this CPU has the wide ones.
TEST(Tunnel, TexelOffsetsOfEveryPair) {
  std::vector<std::uint8_t> angle(65536), depth(65536);
  for (std::size_t i = 0; i < angle.size(); ++i) {
    angle[i] = static_cast<std::uint8_t>(i);
    depth[i] = static_cast<std::uint8_t>((i >> 8) + i);  // each pair once, and new along a row
  }
  std::vector<std::uint16_t> texel(65536);
  for (const bool wide : {false, true}) {
    if (wide && !TunnelWideVectors()) continue;
    for (const auto& [du, dv] : {std::pair{0, 0}, {1, 5}, {255, 250}, {128, 6}, {77, 249}}) {
      TunnelTexelOffsets(angle, depth, static_cast<std::uint8_t>(du), static_cast<std::uint8_t>(dv), texel, wide);
      for (std::size_t i = 0; i < texel.size(); ++i) {
        const int u = (angle[i] + du) & 0xFF, v = (depth[i] + dv) & 0xFF;
        const int want = 256 * (v >= 250 ? v - 250 : v) + u;
        ASSERT_EQ(texel[i], want) << "wide " << wide << ", offsets " << du << ", " << dv << ", pixel " << i;
      }
    }
  }
}

// Every pixel of varied maps against the sum one pixel at a time: each lookup
// lands on its own pixel, both outputs get the frame, and a background that
// is the frame itself is read before it is overwritten.
TEST(Tunnel, PassAddsEachPixelsTexel) {
  std::uint32_t lcg = 12345;
  const auto next = [&] {
    lcg = lcg * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(lcg >> 16);
  };
  std::vector<std::uint8_t> background(kPageBytes), angle(kPageBytes), depth(kPageBytes),
      texture(kPage2Bytes);
  for (auto* v : {&background, &angle, &depth, &texture}) std::generate(v->begin(), v->end(), next);
  std::vector<std::uint8_t> want(kPageBytes);
  for (std::size_t i = 0; i < kPageBytes; ++i) {
    const int u = (angle[i] + 77) & 0xFF, v = (depth[i] + 250) & 0xFF;
    const int t = 256 * v + u;
    want[i] = static_cast<std::uint8_t>(background[i] + texture[static_cast<std::size_t>(t >= 64000 ? t - 64000 : t)]);
  }
  std::vector<std::uint8_t> frame(kPageBytes, 1), shown(kPageBytes, 2);
  TunnelPass(background, angle, depth, texture, 77, 250, frame, shown);
  EXPECT_EQ(frame, want);
  EXPECT_EQ(shown, want);
  std::vector<std::uint8_t> in_place = background;
  TunnelPass(in_place, angle, depth, texture, 77, 250, in_place, shown);
  EXPECT_EQ(in_place, want);
}

// Frame k (from 1) uses round(100 sin((k - 1) / 30)) mod 256 and 5 (k - 1) mod 256.
TEST(Tunnel, OffsetsPerFrame) {
  State* state = nullptr;
  std::vector<std::pair<int, int>> offsets;  // at the first query of each frame
  SceneRig rig(Chosen(PerFrame(
      [&](int) {
        offsets.emplace_back(state->AngleOffset, state->DepthOffset);
        return At(0);
      },
      EndAt(188, 16))));
  state = &rig.s();
  PlayLoop(rig.s(), ShowScene::Tunnel);
  ASSERT_EQ(offsets.size(), 189u);
  const std::pair<int, std::pair<int, int>> samples[] = {
      {1, {0, 0}},     {2, {3, 5}},      {3, {7, 10}},     {10, {30, 45}},
      {48, {100, 235}}, {142, {156, 193}}, {189, {254, 172}},
  };
  for (const auto& [k, want] : samples) EXPECT_EQ(offsets[k - 1], want) << "frame " << k;
  EXPECT_EQ(rig.s().FrameCount, 190);  // 1 at the start, one more per frame
  EXPECT_EQ(TunnelAngleOffset(-47), 156);
}

TEST(Plasma, ShadeOfASum) {
  const std::pair<int, int> samples[] = {{0, 16},  {7, 16},   {8, 17},   {100, 28}, {127, 31},
                                         {128, 0}, {129, 16}, {136, 17}, {200, 25}, {255, 31}};
  for (const auto& [s, c] : samples) EXPECT_EQ(PlasmaShade(s), c) << s;
}

std::vector<int> Phases(std::int16_t start, int frames) {
  SceneRig rig;
  std::vector<std::uint8_t> page(kPageBytes, 0);
  std::vector<int> seen;
  for (int i = 0; i < frames; ++i) {
    DrawPlasma(page, rig.s().tables, start);
    seen.push_back(start);
  }
  return seen;
}

TEST(Plasma, PhaseSequence) {
  // After a complete title (WordCount 6): 8, 10, ..., 128, then 2, 4, ..., 128.
  const auto even = Phases(6, 62 + 64 + 1);
  EXPECT_EQ(even.front(), 8);
  EXPECT_EQ(even[60], 128);
  EXPECT_EQ(even[61], 2);
  EXPECT_EQ(even[61 + 63], 128);
  EXPECT_EQ(even[61 + 64], 2);
  // After a title cut short at an odd count: odd values up to 129 first.
  const auto odd = Phases(5, 64);
  EXPECT_EQ(odd.front(), 7);
  EXPECT_EQ(odd[61], 129);
  EXPECT_EQ(odd[62], 2);
  // Any phase of 128 or more, taken unsigned, restarts at 2.
  EXPECT_EQ(Phases(-1, 1).front(), 2);
  EXPECT_EQ(Phases(127, 1).front(), 129);
}

TEST(Plasma, BlocksOfFourPixels) {
  SceneRig rig;
  const Tables& t = rig.s().tables;
  std::vector<std::uint8_t> page(kPageBytes, 0);
  std::int16_t phase = 6;
  DrawPlasma(page, t, phase);
  for (const auto& [a, b] : {std::pair{0, 0}, {159, 99}, {37, 61}}) {
    const int s = (t.WaveTableA[1 + a + b + 8] + t.WaveTableA[1 + b + 8] + t.WaveTableB[1 + b] + t.WaveTableB[1 + a]) % 256;
    const int o = 640 * b + 2 * a;
    for (int d : {0, 1, 320, 321}) EXPECT_EQ(page[o + d], PlasmaShade(s)) << a << "," << b << "+" << d;
  }
  EXPECT_TRUE(std::all_of(page.begin(), page.end(), [](std::uint8_t v) { return v == 0 || (v >= 16 && v <= 31); }));
}

// With an empty texture a presented frame is its background: Page5 (all 7)
// below order 15, the plasma (0 or 16-31) from 15 on; only 16 ends the scene.
TEST(TunnelCues, BackgroundAndEnd) {
  const std::vector<int> starts = {14, 15, 17, 14, 200, 0};
  SceneRig rig(Chosen(PerFrame([&](int f) { return At(starts[f]); },
                               [](int f) { return At(f < 5 ? 17 : 16); })));
  State& s = rig.s();
  std::fill(s.Page5.data(), s.Page5.data() + kPageBytes, 7);
  s.WordCount = 6;
  std::vector<bool> cloud;
  rig.platform.set_on_present([&](auto screen, const DacPalette&, FrameSource) {
    cloud.push_back(std::all_of(screen.begin(), screen.end(), [](std::uint8_t v) { return v == 7; }));
  });
  PlayLoop(s, ShowScene::Tunnel);
  EXPECT_EQ(cloud, (std::vector<bool>{true, false, false, true, false, true}));
  EXPECT_EQ(s.WordCount, 6 + 2 * 3);  // the phase moves on plasma frames only
}

TEST(TunnelCues, EscapeEndsAfterOneFrame) {
  SceneRig rig(Chosen(scenetest::Always(15)));
  rig.HoldEscapeFrom(0);
  rig.s().WordCount = 3;
  PlayLoop(rig.s(), ShowScene::Tunnel);
  EXPECT_EQ(rig.platform.labels(), std::vector<FrameSource>{FrameSource::Tunnel});
  EXPECT_EQ(rig.s().WordCount, 5);
}

}  // namespace
}  // namespace intro
