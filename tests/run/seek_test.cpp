// Seeks that land from the index of a run: on the default song and on a fast
// module with skip markers, every landing frame and the 70 after it must be
// the frames, checksum for checksum, of a keyless recording with the same
// seed and module. The live song of these runs moves on with the frames seen
// (as a recording's does) and, after a landing, answers from the kept song,
// so the frames after a landing are the recording's too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/timing.h"
#include "run/sequence.h"
#include "music/fixtures.h"
#include "music/kept_song.h"
#include "music/recorded_music.h"
#include "support/scripted_platform.h"
#include "support/temp_dir.h"

namespace intro {
namespace {

namespace fs = std::filesystem;
using Key = ScriptedPlatform::ScriptedKey;

constexpr TimeOfDay kSeed{12, 34, 56, 78};

std::int64_t SampleAt(std::int64_t frame) { return VirtualClock{kRecordFps, frame}.SampleAt(kAudioRate); }

// The song of live play in these runs: the module along the frames seen, as
// a recording renders it, until a seek lands; then the kept song, frame n +
// k of the recording k frames after landing on frame n.
class FrameSong final : public SteerableMusic {
 public:
  FrameSong(const std::string& path, const VirtualClock& seen, int& wrong_jumps)
      : seen_(seen), wrong_jumps_(wrong_jumps) {
    MusicStart started = StartRecordedMusic(path, clock_, sink_);
    inner_ = std::move(started.music);
  }

  void SetPosition(std::int16_t n) override {
    if (kept_) {
      // The kept song made this very jump at this very frame.
      if (kept_->JumpNear(n, SongFrame(), 0) != SongFrame()) ++wrong_jumps_;
      jumped_at_ = SongFrame();
      return;
    }
    clock_.frames = seen_.frames;
    inner_->SetPosition(n);
  }
  MusicInfo GetInfo() override {
    if (kept_) return kept_->InfoAt(SongFrame(), SongFrame() == jumped_at_);
    clock_.frames = seen_.frames;
    return inner_->GetInfo();
  }
  void Stop() override {}
  std::int64_t PlayedFrames() override { return kept_ ? SongFrame() : SampleAt(seen_.frames); }
  void Pause(bool) override {}
  void Follow(const VirtualClock*) override {}
  void SetVolume(int) override {}
  bool CanPlayKept() const override { return true; }
  void PlayKept(const KeptSong& kept, std::int64_t frame) override {
    kept_ = &kept;
    // The song goes on from the first sample of the frame after the landing.
    const std::int64_t next = std::llround(static_cast<double>(frame) * kRecordFps / kAudioRate);
    EXPECT_EQ(SampleAt(next), frame) << "the song goes on from a frame's first sample";
    // Told as the landing frame is about to be presented: from that
    // present on.
    base_ = next - seen_.frames - 1;
  }

 private:
  std::int64_t SongFrame() const { return SampleAt(seen_.frames + base_); }

  const VirtualClock& seen_;
  int& wrong_jumps_;
  VirtualClock clock_;
  SilentSink sink_;
  std::unique_ptr<Music> inner_;
  const KeptSong* kept_ = nullptr;
  std::int64_t base_ = 0;
  std::int64_t jumped_at_ = -1;  // the song frame of the show's latest jump
};

// The frames of a run as seen: checksums, and the scene each begins.
struct Seen {
  std::vector<std::uint64_t> sums;
  std::vector<ShowScene> begins;
};

std::function<MusicStart(const VirtualClock&, KeptSong&)> KeptMusicOf(const std::string& path) {
  return [path](const VirtualClock& clock, KeptSong& keep) {
    static SilentSink sink;
    return StartRecordedMusic(path, clock, sink, &keep);
  };
}

// One run of the show on the headless platform. A viewer when settings is
// given, with the index when one is given (else one is made beside the show).
struct ShowRun {
  VirtualClock clock;
  ScriptedPlatform platform{clock};
  std::ostringstream out, err;
  Seen seen;
  ShowSetup::SeekCounts counts;
  int wrong_jumps = 0;
  int code = -1;

  void Play(const std::string& module, const ViewerSettings* settings, std::vector<Key> keys = {},
            std::shared_ptr<const SeekIndex> index = nullptr, std::int64_t quit_after = 0) {
    platform.set_keys(std::move(keys));
    if (quit_after > 0) platform.set_quit_after(quit_after);
    ShowSetup setup;
    setup.platform = &platform;
    setup.seed = kSeed;
    setup.out = &out;
    setup.err = &err;
    setup.viewer = settings;
    setup.seek_counts = &counts;
    setup.seek_index = std::move(index);
    if (settings) setup.start_kept_music = KeptMusicOf(module);
    setup.after_present = [this](const PresentedFrame& f) {
      seen.sums.push_back(FrameChecksum(f.screen, ExpandDacPalette(f.palette)));
      seen.begins.push_back(f.begins);
      return true;
    };
    setup.start_music = [&](bool) {
      if (!settings) return StartRecordedMusic(module, clock, sink);
      return MusicStart{std::make_unique<FrameSong>(module, clock, wrong_jumps), ""};
    };
    code = RunShow(setup);
  }
  SilentSink sink;
};

// A song of 19 order entries, four of them skip markers (none that the
// scenes wait for or jump to), each entry 16 rows of 960 frames (22 frames
// of the show).
std::vector<std::uint8_t> MarkedOrders() {
  return {0, 254, 1, 2, 0, 254, 254, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 254, 2};
}

class Seeking : public ::testing::TestWithParam<const char*> {
 protected:
  struct Song {
    std::string path;
    Seen reference;  // the keyless recording
    std::shared_ptr<const SeekIndex> index;
  };

  // The song, its reference and, when asked for, an index made before.
  static const Song& SongFor(const std::string& name, bool with_index) {
    Song& song = MadeSongFor(name);
    if (with_index && !song.index) {
      auto index = std::make_shared<SeekIndex>();
      EXPECT_TRUE(MakeSeekIndex(KeptMusicOf(song.path), kSeed, DefaultPageAllocator, nullptr, *index));
      song.index = index;
    }
    return song;
  }

  static Song& MadeSongFor(const std::string& name) {
    static std::map<std::string, Song>* songs = new std::map<std::string, Song>;
    auto it = songs->find(name);
    if (it != songs->end()) return it->second;
    Song song;
    if (name == "default") {
      song.path = SOUNDTRACK_MODULE;
    } else {
      static const test::TempDir dir("seek");
      song.path = (dir.path / "marked.s3m").string();
      fixtures::WriteFile(song.path, s3m::Write(fixtures::FastSong(MarkedOrders(), 16)));
    }
    ShowRun reference;
    reference.Play(song.path, nullptr);
    EXPECT_EQ(reference.code, 0);
    song.reference = reference.seen;
    return songs->emplace(name, std::move(song)).first->second;
  }
};

// The same, with the index made beside the show on its own thread.
class SeekingLive : public Seeking {};

// The first frame of each scene in a run's frames.
std::vector<std::int64_t> SceneStarts(const Seen& seen) {
  std::vector<std::int64_t> starts;
  for (std::size_t i = 0; i < seen.begins.size(); ++i)
    if (seen.begins[i] != ShowScene::None) starts.push_back(static_cast<std::int64_t>(i));
  return starts;
}

// Frames first.. of the run against frames from.. of the reference, up to
// count of them or the end.
::testing::AssertionResult SameFrames(const Seen& got, std::size_t first, const Seen& want,
                                      std::int64_t from, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t w = static_cast<std::size_t>(from) + k;
    if (w >= want.sums.size()) {
      if (first + k < got.sums.size())
        return ::testing::AssertionFailure() << "frames seen past the recording's last";
      break;
    }
    if (first + k >= got.sums.size())
      return ::testing::AssertionFailure() << "only " << k << " frames seen from frame " << from;
    if (got.sums[first + k] != want.sums[w])
      return ::testing::AssertionFailure() << "frame " << w << " (" << k << " after the landing on "
                                           << from << ") differs";
  }
  return ::testing::AssertionSuccess();
}

TEST_P(Seeking, StartAtLandsOnTheRecordingsFrameAndGoesOnWithIt) {
  const Song& song = SongFor(GetParam(), true);
  const Seen& ref = song.reference;
  const auto last = static_cast<std::int64_t>(ref.sums.size()) - 1;
  ASSERT_GT(last, 300);
  EXPECT_EQ(song.index->frames, last + 1);
  EXPECT_TRUE(song.index->complete);

  // Every scene: its first frame, the frames either side, its middle; the
  // frames right after the start; the last frame.
  std::vector<std::int64_t> points = {1, 2, 40, last - 1, last};
  const std::vector<std::int64_t> starts = SceneStarts(ref);
  ASSERT_EQ(starts.size(), 5u);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::int64_t end = i + 1 < starts.size() ? starts[i + 1] : last;
    for (std::int64_t p : {starts[i] - 1, starts[i], starts[i] + 1, (starts[i] + end) / 2}) points.push_back(p);
  }
  for (const std::int64_t n : points) {
    ViewerSettings settings;
    // The time of frame n's present (the timeline counts it n + 1): the
    // frame on screen then.
    settings.start_at = ShowPoint{ShowScene::None, ShowTime{n + 1, kRecordFps}};
    ShowRun run;
    run.Play(song.path, &settings, {}, song.index, 71);
    EXPECT_EQ(run.counts.fallbacks, 0) << "frame " << n;
    EXPECT_EQ(run.wrong_jumps, 0) << "frame " << n;
    EXPECT_EQ(run.platform.mode_changes(), (std::vector<int>{0x13, 0x03})) << "the window opens once";
    EXPECT_TRUE(SameFrames(run.seen, 0, ref, n, 71)) << "a start at frame " << n;
  }
  // By scene name: its first frame.
  for (const ShowScene scene : {ShowScene::Title, ShowScene::Ring, ShowScene::Landscape, ShowScene::Tunnel,
                                ShowScene::Plasma}) {
    ViewerSettings settings;
    settings.start_at = ShowPoint{scene, {}};
    ShowRun run;
    run.Play(song.path, &settings, {}, song.index, 71);
    EXPECT_EQ(run.counts.fallbacks, 0);
    EXPECT_TRUE(SameFrames(run.seen, 0, ref, starts[static_cast<std::size_t>(scene) - 1], 71))
        << ShowSceneName(scene);
  }
}

// The keys, one after another in one run, with the index made beside the
// show on its own thread: each lands where a run of the show would, as
// the recording has it there.
TEST_P(SeekingLive, KeysLandOnTheRecordingsFrames) {
  const Song& song = SongFor(GetParam(), false);
  const Seen& ref = song.reference;
  const std::vector<std::int64_t> starts = SceneStarts(ref);
  ASSERT_EQ(starts.size(), 5u);
  // Keys `apart` seen frames apart; the frame each lands on follows from
  // where the one before landed (frame f seen k frames later: the song is
  // at the start of frame f + k + 1). The fast song's show is some 570
  // frames: its last Right goes past the end, which ends the show.
  const bool fast = std::string(GetParam()) == "marked";
  const std::vector<ViewerKey> keys =
      fast ? std::vector<ViewerKey>{ViewerKey::NextScene, ViewerKey::Back, ViewerKey::NextScene,
                                    ViewerKey::NextScene, ViewerKey::NextScene, ViewerKey::Restart,
                                    ViewerKey::Forward}
           : std::vector<ViewerKey>{ViewerKey::NextScene, ViewerKey::NextScene, ViewerKey::Forward,
                                    ViewerKey::Back,      ViewerKey::Restart,   ViewerKey::Forward,
                                    ViewerKey::NextScene, ViewerKey::Back};
  const std::int64_t apart = fast ? 30 : 80;
  std::vector<Key> script;
  for (std::size_t i = 0; i < keys.size(); ++i)
    script.push_back({static_cast<std::int64_t>(30 + apart * static_cast<std::int64_t>(i)), 0, keys[i]});

  ViewerSettings settings;
  ShowRun run;
  run.Play(song.path, &settings, script, nullptr,
           30 + apart * static_cast<std::int64_t>(keys.size()) + 71);
  EXPECT_EQ(run.counts.seeks, static_cast<int>(keys.size()));
  EXPECT_EQ(run.counts.fallbacks, 0);
  EXPECT_EQ(run.wrong_jumps, 0);

  const auto frames = static_cast<std::int64_t>(ref.sums.size());
  std::int64_t frame = 29;  // the recording's frame seen as the 30th
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::int64_t played = SampleAt(frame + 1);  // the song when the key is taken
    std::int64_t to = 0;
    switch (keys[i]) {
      case ViewerKey::NextScene: {
        // The next scene's first frame; past the last scene, the end.
        to = frames;
        for (const std::int64_t start : starts)
          if (start > frame) {
            to = start;
            break;
          }
        break;
      }
      case ViewerKey::Forward:
        to = SeekIndex::FrameAtSong(played + kSeekFrames);
        break;
      case ViewerKey::Back:
        to = SeekIndex::FrameAtSong(std::max<std::int64_t>(0, played - kSeekFrames));
        break;
      default:
        to = 0;
    }
    const auto first = static_cast<std::size_t>(30 + apart * static_cast<std::int64_t>(i));
    if (to >= frames) {
      EXPECT_EQ(run.seen.sums.size(), first) << "key " << i << " ends the show";
      EXPECT_EQ(i + 1, keys.size()) << "the test's keys go past the end";
      break;
    }
    EXPECT_TRUE(SameFrames(run.seen, first, ref, to,
                           static_cast<std::size_t>(i + 1 < keys.size() ? apart : 71)))
        << "key " << i << " landing on frame " << to;
    frame = to + apart - 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, Seeking, ::testing::Values("default", "marked"));
INSTANTIATE_TEST_SUITE_P(Songs, SeekingLive, ::testing::Values("default", "marked"));

}  // namespace
}  // namespace intro
