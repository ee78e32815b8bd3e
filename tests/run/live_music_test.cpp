// The song in real time, joined to its output: on the silent clock, on SDL's
// dummy and disk drivers, on a device that will not open and on one that stops
// taking data. Coarse by design: the estimate of what is heard is tested as a
// pure function with the platform, the marks with the song.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/timing.h"
#include "run/live_music.h"
#include "music/kept_song.h"
#include "music/recorded_music.h"
#include "music/fixtures.h"
#include "support/temp_dir.h"

namespace intro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kRowSeconds = 960.0 / 48000.0;  // FastSong

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// SDL_AUDIODRIVER (and the disk driver's file) for one test.
class AudioDriver {
 public:
  explicit AudioDriver(const char* driver, const std::string& file = "") {
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (!file.empty()) setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }
  ~AudioDriver() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
};

class Live : public ::testing::Test {
 protected:

  std::unique_ptr<Music> Start(const s3m::Module& module, bool sound) {
    const fs::path path = dir_ / "song.s3m";
    fixtures::WriteFile(path, s3m::Write(module));
    MusicStart start = StartLiveMusic(path.string(), sound, messages_);
    EXPECT_TRUE(start.music) << start.error;
    started_ = Clock::now();
    return std::move(start.music);
  }

  // Rows played since the start, as a running count, sampled every 1 ms for
  // the given time; checks that it never goes back but to wrap round from the
  // last of `entries` entries to the first (a sample may come late, a few rows
  // on, on a loaded machine: the count still holds them all).
  int CountRows(Music& music, double seconds, int rows_per_entry, int entries = 3) {
    MusicInfo last = music.GetInfo();
    int count = last.position * rows_per_entry + last.row;
    while (Since(started_) < seconds) {
      std::this_thread::sleep_for(1ms);
      const MusicInfo now = music.GetInfo();
      const int step = (now.position * rows_per_entry + now.row) -
                       (last.position * rows_per_entry + last.row);
      EXPECT_TRUE(step >= 0 || (now.position == 0 && last.position == entries - 1))
          << last.position << ":" << last.row << " -> " << now.position << ":" << now.row;
      count += step >= 0 ? step : step + entries * rows_per_entry;
      last = now;
    }
    return count;
  }

  test::TempDir temp_{"live"};
  const fs::path& dir_ = temp_.path;
  std::ostringstream messages_;  // what StartLiveMusic says on stderr
  Clock::time_point started_;
};

TEST_F(Live, SilentClockKeepsRealTimeAndWraps) {
  auto music = Start(fixtures::FastSong({0, 1, 2}, 16), false);
  const int rows = CountRows(*music, 1.2, 16);  // 60 rows: past the end once
  EXPECT_NEAR(rows, 1.2 / kRowSeconds, 4);
  music->Stop();
  music->Stop();
}

TEST_F(Live, JumpsReportAtOnce) {
  for (const bool sound : {false, true}) {
    AudioDriver dummy("dummy");
    auto music = Start(fixtures::FastSong({0, 254, 1, 255, 2, 254, 255}, 16), sound);
    std::this_thread::sleep_for(50ms);
    const struct {
      std::int16_t n;
      std::uint16_t expected;
    } cases[] = {{2, 2}, {1, 2}, {3, 4}, {5, 0}, {7, 0}, {-5, 0}, {4, 4}};
    for (const auto& c : cases) {
      music->SetPosition(c.n);
      const MusicInfo at = music->GetInfo();
      EXPECT_EQ(at.position, c.expected) << c.n << (sound ? " device" : " silent");
      EXPECT_EQ(at.row, 0) << c.n;
      std::this_thread::sleep_for(30ms);
      EXPECT_EQ(music->GetInfo().position, c.expected) << c.n;
    }
    music->Stop();
  }
}

// After a seek the song is heard from the kept one, in real time from the
// frame it was given, on the silent clock and on a device, while the
// output's thread pulls it.
TEST_F(Live, AKeptSongIsHeardFromTheFrameGiven) {
  const s3m::Module module = fixtures::FastSong({0, 1, 2, 0, 1, 2, 0, 1, 2}, 16);
  const fs::path path = dir_ / "kept.s3m";
  fixtures::WriteFile(path, s3m::Write(module));
  SilentSink sink;
  KeptSong kept;
  kept.budget_frames = 6 * 48000;
  {
    VirtualClock clock;
    MusicStart recorded = StartRecordedMusic(path.string(), clock, sink, &kept);
    ASSERT_TRUE(recorded.music) << recorded.error;
    for (; clock.frames <= 6 * kRecordFps; ++clock.frames) recorded.music->GetInfo();
    recorded.music->Stop();
  }
  for (const bool sound : {false, true}) {
    AudioDriver dummy("dummy");
    auto music = Start(module, sound);
    auto* steerable = dynamic_cast<SteerableMusic*>(music.get());
    ASSERT_TRUE(steerable && steerable->CanPlayKept());
    std::this_thread::sleep_for(50ms);
    const std::int64_t from = 3 * 48000 + 123;  // order 3 of the kept song's list, as rendered
    const Clock::time_point seek = Clock::now();
    steerable->PlayKept(kept, from);
    std::this_thread::sleep_for(200ms);
    const double heard = static_cast<double>(steerable->PlayedFrames() - from) / 48000;
    EXPECT_NEAR(heard, Since(seek), 0.06) << (sound ? "device" : "silent");
    const MusicInfo want = kept.InfoAt(steerable->PlayedFrames());
    const MusicInfo now = music->GetInfo();
    EXPECT_EQ(now.position, want.position) << (sound ? "device" : "silent");
    EXPECT_NEAR(now.row, want.row, 1) << (sound ? "device" : "silent");
    music->Stop();
  }
}

// The disk driver writes what would be heard: the song, not silence.
TEST_F(Live, DiskDriverWritesTheSong) {
  const fs::path raw = dir_ / "out.raw";
  AudioDriver disk("disk", raw.string());
  auto music = Start(fixtures::Song({0, 1}), true);
  testing::internal::CaptureStderr();
  std::this_thread::sleep_for(400ms);
  EXPECT_GT(music->GetInfo().row, 0);
  music->Stop();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(messages_.str(), "");
  ASSERT_GT(fs::file_size(raw), 4u * 9600);
  std::vector<std::uint8_t> bytes(fs::file_size(raw));
  std::FILE* f = std::fopen(raw.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
  int peak = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    peak = std::max(peak, std::abs(int{static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8))}));
  }
  EXPECT_GT(peak, 2000);
}

// No device to be had (the disk driver's file cannot be created; a driver
// that does not exist): the silent clock, one line that says so and why, and
// nothing from the drivers themselves. With sound off, not a word.
TEST_F(Live, NoDeviceFallsBackToTheSilentClockAndSaysSo) {
  for (const char* driver : {"disk", "no-such-driver"}) {
    messages_.str("");
    AudioDriver d(driver, "/nonexistent-dir/out.raw");
    testing::internal::CaptureStderr();
    auto music = Start(fixtures::FastSong({0, 1, 2}, 16), true);
    const int rows = CountRows(*music, 0.6, 16);
    music->Stop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << driver;
    const std::string said = messages_.str();
    EXPECT_EQ(said.rfind("intro: no sound device (", 0), 0u) << said;
    EXPECT_NE(said.find("); playing silently, the show keeps its timing\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_GT(said.size(), std::string("intro: no sound device (); playing silently, the show keeps its timing\n").size())
        << "the reason is given";
    EXPECT_NEAR(rows, 0.6 / kRowSeconds, 4) << driver;
  }
  messages_.str("");
  auto quiet = Start(fixtures::FastSong({0, 1, 2}, 16), false);
  quiet->Stop();
  EXPECT_EQ(messages_.str(), "") << "--no-sound says nothing";
}

// A device whose output blocks (the disk driver writing into a pipe that no
// one drains): once the callback has stopped coming, the song goes on on the
// silent clock, and the show never waits for the device.
TEST_F(Live, StalledDeviceFallsBackWithoutStalling) {
  const fs::path fifo = dir_ / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  {
    AudioDriver disk("disk", fifo.string());
    auto music = Start(fixtures::FastSong({0, 1, 2}, 16), true);
    // The pipe holds about 0.35 s of sound; the song must keep time past it.
    const int rows = CountRows(*music, 1.5, 16);
    EXPECT_NEAR(rows, 1.5 / kRowSeconds, 8);
    // The device comes back (its reader goes away, the writes fail fast)...
    close(reader);
    std::this_thread::sleep_for(100ms);
    const auto stop = Clock::now();
    music->Stop();
    EXPECT_LT(Since(stop), 0.5);
  }
  std::signal(SIGPIPE, old_pipe);
}

// Still blocked at the stop: the device is left open rather than joined, the
// stop returns at once, and when the device wakes up later its callback no
// longer reaches the freed song. In a child process, since the audio
// subsystem stays up there.
TEST_F(Live, DeviceStillStalledAtStopIsLeftOpen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path fifo = dir_ / "out.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        std::signal(SIGPIPE, SIG_IGN);
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        AudioDriver disk("disk", fifo.string());
        auto music = Start(fixtures::FastSong({0, 1, 2}, 16), true);
        CountRows(*music, 0.8, 16);  // past the stall
        const auto stop = Clock::now();
        music->Stop();
        const double stop_seconds = Since(stop);
        music.reset();
        close(reader);  // the device's writes now fail fast: it calls back again
        std::this_thread::sleep_for(200ms);
        fs::remove_all(dir_);
        std::_Exit(stop_seconds < 0.5 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace intro
