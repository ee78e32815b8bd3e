// The program entry's own paths: failures before the graphics, and a show
// stopped from outside. Whole runs are tested with the scenes.
#include "run/sequence.h"

#include <gtest/gtest.h>

#include <sstream>

#include "music/scripted_music.h"
#include "support/scripted_platform.h"

namespace intro {
namespace {

// Runs RunShow against a scripted platform and a virtual clock, then checks its exit code, its two
// text streams, the mode changes and the frames presented. The fixture fills a ShowSetup that
// works, and each test alters one part of it before the run: the music starter, the allocator, the
// moment of quitting or the present callback. SpyMusic passes position and query calls to the
// scripted music but only counts Stop, through a pointer to the fixture's counter, so the count
// can be read whatever becomes of the music object.
class SpyMusic : public Music {
 public:
  explicit SpyMusic(std::unique_ptr<Music> inner, int* stops) : inner_(std::move(inner)), stops_(stops) {}
  void SetPosition(std::int16_t n) override { inner_->SetPosition(n); }
  MusicInfo GetInfo() override { return inner_->GetInfo(); }
  void Stop() override { ++*stops_; }

 private:
  std::unique_ptr<Music> inner_;
  int* stops_;
};

struct ShowFixture : ::testing::Test {
  // The platform is built on the clock, so clock must stay declared before it.
  ShowFixture() : platform(clock) {
    setup.platform = &platform;
    setup.seed = TimeOfDay{12, 34, 56, 78};
    setup.out = &out;
    setup.err = &err;
    setup.start_music = [this](bool) {
      return MusicStart{std::make_unique<SpyMusic>(MakeScriptedMusic(clock), &stops), ""};
    };
  }
  VirtualClock clock;
  ScriptedPlatform platform;
  ShowSetup setup;
  std::ostringstream out, err;
  int stops = 0;
};

TEST_F(ShowFixture, PlayerFailureEndsBeforeAnythingIsShown) {
  setup.start_music = [](bool) { return MusicStart{nullptr, "File does not exist"}; };
  EXPECT_EQ(RunShow(setup), 1);
  EXPECT_EQ(err.str(), "MIDAS Error: File does not exist\n");
  EXPECT_EQ(out.str(), "") << "no blah";
  EXPECT_TRUE(platform.mode_changes().empty()) << "the graphics mode is never entered";
}

// Fails the n-th allocation (1-based) of its own.
PageAllocator FailingAllocator(int n) {
  // The count lives in the closure, hence mutable. With n = 3, calls 1 and 2 get real pages, call
  // 3 gets null, and later calls would succeed again.
  return [n, calls = 0](std::size_t bytes) mutable {
    return ++calls == n ? nullptr : DefaultPageAllocator(bytes);
  };
}

TEST_F(ShowFixture, PageAllocationFailureExitsWith203) {
  setup.allocate = FailingAllocator(3);
  EXPECT_EQ(RunShow(setup), 203);
  const std::string e = err.str();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(e.rfind("Runtime error 203 at ", 0), 0u) << e;
  EXPECT_EQ(e.back(), '\n');
  EXPECT_NE(e.find(".\n"), std::string::npos);
  EXPECT_EQ(out.str(), "blah\n") << "the music had started";
  EXPECT_TRUE(platform.mode_changes().empty());
  EXPECT_EQ(stops, 1) << "the device is released before the exit";
}

TEST_F(ShowFixture, StopFromOutsideSkipsToTheShutdown) {
  platform.set_quit_after(10);
  EXPECT_EQ(RunShow(setup), 0);
  EXPECT_EQ(platform.labels().size(), 10u) << "nothing presented after the stop";
  // Mode 0x13 is VGA 320x200 in 256 colours and 0x03 is text; a stopped show still returns to
  // text.
  EXPECT_EQ(platform.mode_changes(), (std::vector<int>{0x13, 0x03}));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(out.str(), "blah\nlyhtypylv\u00e4s on soijakastike\nkauhee kiire.. yh...\n");
}

TEST_F(ShowFixture, ModeFrameFirstThenTheRampPalette) {
  platform.set_quit_after(2);
  std::vector<std::uint8_t> first;
  std::vector<DacPalette> palettes;
  platform.set_on_present([&](std::span<const std::uint8_t, kScreenBytes> screen,
                              const DacPalette& palette, FrameSource source) {
    if (first.empty()) {
      EXPECT_EQ(source, FrameSource::Mode);
      first.assign(screen.begin(), screen.end());
    }
    palettes.push_back(palette);
  });
  RunShow(setup);
  // Without this, an empty copy would let the loop below pass unchecked.
  ASSERT_EQ(first.size(), kScreenBytes);
  for (std::uint8_t b : first) ASSERT_EQ(b, 0);
  ASSERT_EQ(palettes.size(), 2u);
  EXPECT_EQ(palettes[0], DacPalette{}) << "the mode frame is black";
  const DacPalette& p = palettes[1];
  // Red and green are i div 8 and blue is i div 4: entry 100 gives 12, 12, 25.
  const std::pair<int, std::array<std::uint8_t, 3>> samples[] = {
      {0, {0, 0, 0}},       {3, {0, 0, 0}},       {7, {0, 0, 1}},       {8, {1, 1, 2}},
      {100, {12, 12, 25}},  {128, {16, 16, 32}},  {200, {25, 25, 50}},  {255, {31, 31, 63}}};
  for (const auto& [i, rgb] : samples) EXPECT_EQ(p[i], rgb) << "entry " << i;
}

}  // namespace
}  // namespace intro
