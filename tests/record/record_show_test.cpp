// Whole shows recorded in-process on a scripted song (one row per frame, so a
// show is some 700 frames): what the recording holds and that it repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "run/recorded_show.h"
#include "music/scripted_music.h"
#include "record/record_folder.h"
#include "record/recorder.h"
#include "support/record_test_util.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;

struct Frame {
  std::int64_t number;
  std::string time;
  int order, row;
  std::string source;
  std::string checksum;
};

struct Recording {
  int code = -1;
  CaptureResult result;
  std::string out;
  std::vector<Frame> timeline;
  std::int64_t show_frames = 0;
};

// The program's recording path (RunRecordedShow into a record folder), with
// the scripted song (17 orders, one row a frame unless told otherwise) in
// place of the module.
Recording Record(const fs::path& dir, TimeOfDay seed, int threads, CaptureSettings settings = {},
                 ScriptedSong song = {17, 1}) {
  Recording r;
  RecordFolderSettings files;
  files.dir = dir;
  files.threads = threads;
  RecordFolder folder(files);
  std::string error;
  EXPECT_TRUE(folder.Open(error)) << error;
  VirtualClock clock;
  settings.sinks = folder.sinks();
  Recorder recorder(clock, settings);
  EXPECT_TRUE(recorder.Open(error)) << error;
  std::ostringstream out, err;
  RecordedShowSetup setup;
  setup.seed = seed;
  setup.out = &out;
  setup.err = &err;
  setup.start_music = [&](const VirtualClock& c, AudioSink& sink) {
    const SongWraps* wraps = nullptr;
    auto music = std::make_unique<test::ToneMusic>(c, sink, MakeScriptedMusic(c, song, &wraps));
    return MusicStart{std::move(music), "", wraps};
  };
  const RecordedShow run = RunRecordedShow(recorder, setup);
  r.code = run.code;
  r.result = run.result;
  r.show_frames = clock.frames;
  r.out = out.str();
  std::ifstream in(dir / "timeline.tsv");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "frame\ttime\torder\trow\tsource\tchecksum");
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Frame f;
    fields >> f.number >> f.time >> f.order >> f.row >> f.source >> f.checksum;
    r.timeline.push_back(f);
  }
  return r;
}

fs::path FramePath(const fs::path& dir, std::int64_t n) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(n));
  return dir / "frames" / name;
}

class RecordedShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dirs_ = new TempDir[7];
    first_ = new Recording(Record(dirs_[0].path, {12, 34, 56, 78}, 1));
  }
  static void TearDownTestSuite() {
    delete first_;
    delete[] dirs_;
  }
  static TempDir* dirs_;
  static Recording* first_;
};
TempDir* RecordedShow::dirs_ = nullptr;
Recording* RecordedShow::first_ = nullptr;

TEST_F(RecordedShow, FramesFollowTheSequenceOfTheShow) {
  const Recording& r = *first_;
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.result.stop, CaptureStop::ShowEnded);
  EXPECT_EQ(r.out, "blah\nlyhtypylv\u00e4s on soijakastike\nkauhee kiire.. yh...\n");
  // Runs of labels, a transition's two passes counted as one "transition".
  std::vector<std::pair<std::string, int>> runs;
  for (std::size_t i = 0; i < r.timeline.size(); ++i) {
    std::string s = r.timeline[i].source;
    if (s == "transition-stripes") {
      ASSERT_LT(i + 1, r.timeline.size());
      EXPECT_EQ(r.timeline[i + 1].source, "transition-blur") << "frame " << i + 2;
      ++i;
      s = "transition";
    }
    if (runs.empty() || runs.back().first != s) runs.emplace_back(s, 0);
    ++runs.back().second;
  }
  std::string seen;
  for (const auto& [source, count] : runs) seen += source + " x" + std::to_string(count) + ", ";
  // Both ring scenes start by clearing the Screen; 2 + 4 + 18 = 24 transitions.
  const std::vector<std::pair<std::string, int>> fixed = {
      {"mode", 1},   {"title", 206},     {"transition", 2}, {"clear", 1},
      {"object", 0}, {"transition", 4},  {"clear", 1},      {"landscape", 0},
      {"transition", 18}, {"tunnel", 0}};
  ASSERT_EQ(runs.size(), fixed.size()) << seen;
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    EXPECT_EQ(runs[i].first, fixed[i].first) << "run " << i;
    if (fixed[i].second) EXPECT_EQ(runs[i].second, fixed[i].second) << runs[i].first;
    else EXPECT_GT(runs[i].second, 1) << runs[i].first;
  }
  // One PNG per line of the timeline, numbered from 1, and the soundtrack's
  // length is that of the frames.
  const std::int64_t frames = static_cast<std::int64_t>(r.timeline.size());
  for (std::int64_t i = 0; i < frames; ++i) ASSERT_EQ(r.timeline[i].number, i + 1);
  std::size_t pngs = 0;
  for (const auto& e : fs::directory_iterator(dirs_[0].path / "frames")) pngs += e.is_regular_file();
  EXPECT_EQ(pngs, r.timeline.size());
  EXPECT_TRUE(fs::exists(FramePath(dirs_[0].path, frames)));
  EXPECT_EQ(r.result.audio_frames, std::llround(frames * 48000.0 / 70.0));
  EXPECT_EQ(r.timeline.back().time, [&] {
    char t[32];
    std::snprintf(t, sizeof t, "%.6f", static_cast<double>(frames) / 70.0);
    return std::string(t);
  }());
}

TEST_F(RecordedShow, OrderRisesAsTheSongPlaysAndJumpsWhereTheShowSaysSo) {
  const std::vector<Frame>& t = first_->timeline;
  ASSERT_GT(t.size(), 400u);
  // The mode frame comes before the jump to 3; the fifth word (title frame
  // 4 * 41 + 1, frame 166) makes the jump to 8.
  EXPECT_EQ(t[0].order, 0);
  EXPECT_EQ(t[1].order, 3);
  EXPECT_EQ(t[1].row, 1) << "one frame after the jump";
  EXPECT_EQ(t[165].order, 8);
  EXPECT_EQ(t[165].row, 1);
  for (std::size_t i = 1; i < t.size(); ++i) {
    if (i == 1 || i == 165) continue;
    const int before = t[i - 1].order * 64 + t[i - 1].row;
    const int now = t[i].order * 64 + t[i].row;
    EXPECT_EQ(now, before + 1) << "frame " << t[i].number << ": one row per frame";
  }
  // Each music-timed scene ends on the frame that reaches its order position.
  auto last_of = [&](const std::string& source) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
      if (t[i].source == source) last = i;
    return t[last];
  };
  EXPECT_EQ(last_of("object").order, 11);
  EXPECT_EQ(last_of("object").row, 0);
  EXPECT_EQ(last_of("landscape").order, 13);
  EXPECT_EQ(last_of("tunnel").order, 16);
  EXPECT_EQ(t.back().source, "tunnel");
}

TEST_F(RecordedShow, SameSeedGivesTheSameBytesAndAnotherSeedOtherStripes) {
  const Recording again = Record(dirs_[1].path, {12, 34, 56, 78}, 8);
  ASSERT_EQ(again.timeline.size(), first_->timeline.size());
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dirs_[0].path)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const fs::path twin = dirs_[1].path / fs::relative(e.path(), dirs_[0].path);
    ASSERT_EQ(ReadBytes(e.path()), ReadBytes(twin)) << twin;
  }
  EXPECT_EQ(files, first_->timeline.size() + 2);

  // The seed moves the stripes, not the song: the same frames and timeline
  // but for the checksums, every title frame different.
  const Recording other = Record(dirs_[2].path, {1, 2, 3, 4}, 0);
  ASSERT_EQ(other.timeline.size(), first_->timeline.size());
  for (std::size_t i = 0; i < other.timeline.size(); ++i) {
    const Frame& a = other.timeline[i];
    const Frame& b = first_->timeline[i];
    ASSERT_EQ(std::tie(a.number, a.time, a.order, a.row, a.source),
              std::tie(b.number, b.time, b.order, b.row, b.source)) << "line " << i + 1;
  }
  EXPECT_EQ(ReadBytes(FramePath(dirs_[2].path, 1)), ReadBytes(FramePath(dirs_[0].path, 1)));
  EXPECT_EQ(other.timeline[0].checksum, first_->timeline[0].checksum);
  for (int n = 2; n <= 207; ++n) {
    ASSERT_NE(ReadBytes(FramePath(dirs_[2].path, n)), ReadBytes(FramePath(dirs_[0].path, n)))
        << "title frame " << n - 1;
    ASSERT_NE(other.timeline[n - 1].checksum, first_->timeline[n - 1].checksum) << "frame " << n;
  }
}

// The show runs on its own clock whatever the output rate: output frame k
// is show frame floor(70k/N), the checksums say so, and the output is as
// long as the show.
TEST_F(RecordedShow, AtAnyRateEachOutputFrameIsTheShowFrameAtItsTime) {
  const std::vector<Frame>& whole = first_->timeline;
  const std::int64_t s = static_cast<std::int64_t>(whole.size());
  struct Case {
    const char* fps;
    std::int64_t num, den;
  };
  int dir = 3;
  for (const Case c : {Case{"60", 60, 1}, Case{"29.97", 2997, 100}}) {
    SCOPED_TRACE(c.fps);
    CaptureSettings settings;
    settings.fps = *ParseFrameRate(c.fps);
    const Recording r = Record(dirs_[dir++].path, {12, 34, 56, 78}, 0, settings);
    EXPECT_EQ(r.show_frames, s) << "the same show";
    EXPECT_EQ(r.result.audio_frames, first_->result.audio_frames) << "the same soundtrack";
    // Up to the first output frame at or after the show's last present.
    const std::int64_t frames = (s * c.num + 70 * c.den - 1) / (70 * c.den);
    ASSERT_EQ(static_cast<std::int64_t>(r.timeline.size()), frames);
    for (std::int64_t k = 1; k <= frames; ++k) {
      const Frame& f = r.timeline[static_cast<std::size_t>(k - 1)];
      const std::int64_t j = std::min(s, std::max<std::int64_t>(1, 70 * k * c.den / c.num));
      const Frame& shown = whole[static_cast<std::size_t>(j - 1)];
      ASSERT_EQ(std::tie(f.number, f.order, f.row, f.source, f.checksum),
                std::tie(k, shown.order, shown.row, shown.source, shown.checksum))
          << "output frame " << k << " shows show frame " << j;
    }
  }
}

TEST_F(RecordedShow, AnExcerptIsTheSameLinesAsTheWholeRecordingAtTheSameTimes) {
  CaptureSettings settings;
  settings.from = ParseShowPoint("2.5");
  settings.to = ParseShowPoint("0:05");
  const Recording r = Record(dirs_[5].path, {12, 34, 56, 78}, 0, settings);
  EXPECT_EQ(r.result.stop, CaptureStop::ReachedTo);
  // Output frames 175 (2.5 s) to 349 (4.986 s) of the whole recording.
  ASSERT_EQ(r.timeline.size(), 175u);
  for (std::size_t i = 0; i < r.timeline.size(); ++i) {
    const Frame& a = r.timeline[i];
    const Frame& b = first_->timeline[174 + i];
    ASSERT_EQ(std::tie(a.time, a.order, a.row, a.source, a.checksum),
              std::tie(b.time, b.order, b.row, b.source, b.checksum)) << "line " << i + 1;
    ASSERT_EQ(a.number, static_cast<std::int64_t>(i) + 1);
  }
  EXPECT_EQ(ReadBytes(FramePath(dirs_[5].path, 1)), ReadBytes(FramePath(dirs_[0].path, 175)));
  // Samples round(174 * 48000 / 70) up to round(349 * 48000 / 70).
  const std::vector<std::uint8_t> whole = ReadBytes(dirs_[0].path / "audio.wav");
  const std::vector<std::uint8_t> part = ReadBytes(dirs_[5].path / "audio.wav");
  ASSERT_EQ(part.size(), 44u + (239314u - 119314u) * 4);
  EXPECT_TRUE(std::equal(part.begin() + 44, part.end(), whole.begin() + 44 + 119314 * 4));
}

// Scenes as the ends of an excerpt: from the warped ring's first frame up to
// the landscape's first, the same lines and samples as the whole recording's.
TEST_F(RecordedShow, AnExcerptBetweenScenesIsTheSameLinesAsTheWholeRecording) {
  CaptureSettings settings;
  settings.from = ParseShowPoint("ring");
  settings.to = ParseShowPoint("landscape");
  const Recording r = Record(dirs_[6].path, {12, 34, 56, 78}, 0, settings);
  EXPECT_EQ(r.result.stop, CaptureStop::ReachedTo);
  const std::vector<Frame>& whole = first_->timeline;
  const auto first_of = [&](const char* source) {
    return static_cast<std::size_t>(
        std::find_if(whole.begin(), whole.end(), [&](const Frame& f) { return f.source == source; }) -
        whole.begin());
  };
  const std::size_t from = first_of("object"), to = first_of("landscape");
  ASSERT_LT(from, to);
  ASSERT_EQ(r.timeline.size(), to - from);
  for (std::size_t i = 0; i < r.timeline.size(); ++i) {
    const Frame& a = r.timeline[i];
    const Frame& b = whole[from + i];
    ASSERT_EQ(std::tie(a.time, a.order, a.row, a.source, a.checksum),
              std::tie(b.time, b.order, b.row, b.source, b.checksum)) << "line " << i + 1;
  }
  // Line n (from 1) of the whole recording holds samples round((n-1) * 48000 / 70) on.
  const auto sample = [](std::size_t n) { return static_cast<std::size_t>(std::llround(n * 48000.0 / 70.0)); };
  const std::vector<std::uint8_t> all = ReadBytes(dirs_[0].path / "audio.wav");
  const std::vector<std::uint8_t> part = ReadBytes(dirs_[6].path / "audio.wav");
  ASSERT_EQ(part.size(), 44u + (sample(to) - sample(from)) * 4);
  EXPECT_TRUE(std::equal(part.begin() + 44, part.end(), all.begin() + 44 + sample(from) * 4));
}

// A song of 12 order entries never reaches the landscape's position 13: the
// recording stops when the song has wrapped twice since the scene began.
TEST(RecordedEndlessShow, StopsWhenTheSongHasWrappedTwiceWhileTheSceneWaits) {
  TempDir dir;
  const Recording r = Record(dir.path, {12, 34, 56, 78}, 0, {}, ScriptedSong{12, 1});
  EXPECT_EQ(r.code, 0) << "the show itself shuts down as usual";
  EXPECT_EQ(r.result.stop, CaptureStop::Endless);
  EXPECT_STREQ(r.result.scene.name, "landscape");
  EXPECT_EQ(r.result.scene.awaits_position, 13);
  // Two rounds of 12 * 64 frames at most after the landscape began.
  ASSERT_FALSE(r.timeline.empty());
  EXPECT_LT(r.timeline.size(), 600u + 2 * 768u);
  EXPECT_EQ(static_cast<std::int64_t>(r.timeline.size()), r.result.frames);
  EXPECT_EQ(r.timeline.back().source, "landscape");
  EXPECT_EQ(r.timeline.back().order, 0) << "the second wrap";
}

}  // namespace
}  // namespace intro
