/*
 * Pins two random generators to exact numbers, so that a changed step or scaling shows. The caller
 * owns the state and every draw moves it on, so the expected values hold only in the order drawn.
 */
#include "show/random.h"

#include <gtest/gtest.h>

#include <utility>

namespace intro {
namespace {

TEST(NextRandom, WorkedExample) {
  RandomState a{0x1234, 0x5678};
  // The new s1 is 0xCE46, whose low byte 0x46 is the 70; as 52806 it divides by 3, hence the 0 for
  // b.
  EXPECT_EQ(NextRandom(a, 256), 70);
  EXPECT_EQ(a.s0, 0x5612);
  EXPECT_EQ(a.s1, 0xCE46);
  RandomState b{0x1234, 0x5678};
  EXPECT_EQ(NextRandom(b, 3), 0);
  EXPECT_EQ(b.s1, 0xCE46) << "the range does not change the state";
}

TEST(NextRandom, SeededFromTheTimeOfDay) {
  RandomState s = SeedFromTime({12, 34, 56, 78});
  // 56 (0x38) and 78 (0x4E) pack into s0, 12 and 34 into s1.
  EXPECT_EQ(s.s0, 0x384E);
  EXPECT_EQ(s.s1, 0x0C22);
  for (int expected : {134, 68, 58, 226}) {
    RandomState before = s;
    EXPECT_EQ(NextRandom(s, 256), expected);
    EXPECT_EQ(NextRandom(before, 256), s.s1 & 0xFF) << "range 256 gives the low byte of S1";
  }
}

TEST(NextRandom, AllZeroStateStaysZero) {
  RandomState s = SeedFromTime({0, 0, 0, 0});
  for (int i = 0; i < 100; ++i) EXPECT_EQ(NextRandom(s, 635), 0);
  EXPECT_EQ(s.s0, 0);
  EXPECT_EQ(s.s1, 0);
}

TEST(NextRandom, ManyStepsAtOnceMatchOneByOne) {
  for (const RandomState start : {RandomState{0x1234, 0x5678}, RandomState{0xFFFF, 0xFFFF},
                                  RandomState{0x00FF, 0xFF00}, RandomState{0, 0}}) {
    RandomState one = start, many = start;
    std::uint16_t words[1000];
    // Runs of lengths that are and are not whole rounds of four, one after another.
    for (const auto& [from, count] : {std::pair{0, 997}, std::pair{997, 1}, std::pair{998, 2}})
      NextRandomWords(many, words + from, count);
    for (int i = 0; i < 1000; ++i) {
      // Range 1 leaves only one result; the call is there to advance the state, whose s1 is the
      // word compared.
      NextRandom(one, 1);
      ASSERT_EQ(words[i], one.s1) << "step " << i;
    }
    EXPECT_EQ(many.s0, one.s0);
    EXPECT_EQ(many.s1, one.s1);
  }
}

TEST(LcgRandom, StateSequenceFromZero) {
  std::uint32_t state = 0;
  for (std::uint32_t expected : {1u, 134775814u, 3698175007u, 870078620u, 1172187917u, 2884733762u,
                                 1368768587u, 694906232u}) {
    // A step multiplies by 134775813 and adds 1, modulo 2^32, so a zero state does not stick.
    LcgRandom(state, 1);
    EXPECT_EQ(state, expected);
  }
}

TEST(LcgRandom, TitleLinesFromTheStartState) {
  std::uint32_t state = 0;
  // The result is state * range / 2^32, floored: the second is 134775814 * 200 / 2^32 = 6.27, so
  // 6.
  const int expected[] = {0, 6, 275, 40, 87, 134, 101, 32};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(LcgRandom(state, i % 2 == 0 ? 320 : 200), expected[i]) << "value " << i;
}

TEST(LcgRandom, ResultStaysBelowTheRange) {
  std::uint32_t state = 0;
  for (int i = 0; i < 10000; ++i) {
    EXPECT_LT(LcgRandom(state, 2), 2);
    EXPECT_LT(LcgRandom(state, 65535), 65535);
  }
}

}  // namespace
}  // namespace intro
