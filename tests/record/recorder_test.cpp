// The recorder driven by hand: what each present leaves in the directory, the
// clock it advances, and how a write error stops the show.
#include "record/recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cstdio>

#include <chrono>
#include <thread>

#include "gfx/page.h"
#include "music/scripted_music.h"
#include "support/scripted_platform.h"
#include "record/output_file.h"
#include "record/record_folder.h"
#include "record/timeline.h"
#include "support/checksum.h"
#include "support/record_test_util.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using test::ReadBytes;
using test::ReadPng;
using test::TempDir;
using test::ToneMusic;

using Screen = std::array<std::uint8_t, kScreenBytes>;

Screen Pattern(int seed) {
  Screen s;
  std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  for (std::uint8_t& b : s) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return s;
}

struct Rig {
  explicit Rig(const fs::path& dir, int threads, CaptureSettings settings = {},
               WriteFileFn write_file = {}) {
    RecordFolderSettings files;
    files.dir = dir;
    files.threads = threads;
    files.write_file = std::move(write_file);
    folder = std::make_unique<RecordFolder>(files);
    std::string error;
    opened = folder->Open(error);
    EXPECT_TRUE(opened) << error;
    settings.sinks = folder->sinks();
    recorder = std::make_unique<Recorder>(clock, settings, &progress);
    opened = opened && recorder->Open(error);
    EXPECT_TRUE(opened) << error;
    music = std::make_unique<ToneMusic>(clock, recorder->audio());
    recorder->set_music(music.get());
  }
  // What the show's present does: the platform, then the recorder.
  bool Present(const Screen& screen, FrameSource source) {
    platform->Present(screen, dac, source);
    return recorder->AfterPresent(PresentedFrame{screen, dac, source});
  }
  void SetDac(const DacPalette& palette) { dac = palette; }
  // What the show does around its first frames: the mode frame on a black
  // palette, then the ramp, then frames of its own.
  void Start() {
    Screen zero{};
    platform->SetVideoMode(0x13);
    Present(zero, FrameSource::Mode);
    SetDac(RampPalette());
  }
  CaptureResult Finish(bool show_ended = true) {
    platform->SetVideoMode(0x03);
    music->Stop();
    recorder->set_music(nullptr);
    return recorder->Finish(show_ended);
  }
  VirtualClock clock;
  std::ostringstream progress;
  std::unique_ptr<RecordFolder> folder;  // outlives the recorder
  std::unique_ptr<Recorder> recorder;
  ScriptedPlatform null_platform{clock};
  Platform* platform = &null_platform;
  DacPalette dac{};
  std::unique_ptr<ToneMusic> music;
  bool opened = false;
};

// The timeline's lines without their checksum column, and that column.
std::vector<std::string> TimelineLines(const fs::path& dir, std::vector<std::string>* checksums = nullptr) {
  std::ifstream in(dir / "timeline.tsv");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.rfind('\t');
    if (checksums && !lines.empty()) checksums->push_back(line.substr(tab + 1));
    lines.push_back(line.substr(0, tab));
  }
  return lines;
}

// FNV-1a 64 of a decoded PNG's indices and then its PLTE, as 16 hex digits.
std::string PngChecksum(const test::IndexedPng& png) {
  std::uint64_t h = test::Fnv1a64(png.pixels);
  for (const auto& entry : png.palette) h = test::Fnv1a64(entry, h);
  return test::Hex16(h);
}

TEST(Recorder, EveryPresentIsOneFrameOnDiskAndOneTickOfTheClock) {
  TempDir dir;
  Rig r(dir.path, 2);
  r.Start();
  const Screen a = Pattern(1), b = Pattern(2);
  r.platform->WaitRetrace();  // the retrace and the present after it make one frame
  r.Present(a, FrameSource::Object);
  r.Present(b, FrameSource::TransitionBlur);
  EXPECT_EQ(r.clock.frames, 3);
  EXPECT_FALSE(r.platform->QuitRequested());
  EXPECT_FALSE(r.platform->EscapePressed());
  EXPECT_EQ(r.Finish().stop, CaptureStop::ShowEnded);

  const test::IndexedPng mode = ReadPng(dir.path / "frames" / "000001.png");
  const test::IndexedPng first = ReadPng(dir.path / "frames" / "000002.png");
  const test::IndexedPng second = ReadPng(dir.path / "frames" / "000003.png");
  ASSERT_TRUE(mode.ok && first.ok && second.ok);
  EXPECT_FALSE(fs::exists(dir.path / "frames" / "000004.png"));
  EXPECT_EQ(mode.width, 320u);
  EXPECT_EQ(mode.height, 200u);
  EXPECT_EQ(mode.pixels, std::vector<std::uint8_t>(kScreenBytes, 0));
  EXPECT_EQ(first.pixels, std::vector<std::uint8_t>(a.begin(), a.end()));
  EXPECT_EQ(second.pixels, std::vector<std::uint8_t>(b.begin(), b.end()));
  ASSERT_EQ(mode.palette.size(), 256u);
  ASSERT_EQ(first.palette.size(), 256u);
  for (const auto& entry : mode.palette) EXPECT_EQ(entry, (std::array<std::uint8_t, 3>{0, 0, 0}));
  // Ramp entries (i/8, i/8, i/4), each 6-bit component c as (c*255+31)/63.
  EXPECT_EQ(first.palette[0], (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(first.palette[7], (std::array<std::uint8_t, 3>{0, 0, 4}));
  EXPECT_EQ(first.palette[100], (std::array<std::uint8_t, 3>{49, 49, 101}));
  EXPECT_EQ(first.palette[255], (std::array<std::uint8_t, 3>{125, 125, 255}));

  std::vector<std::string> checksums;
  EXPECT_EQ(TimelineLines(dir.path, &checksums),
            (std::vector<std::string>{"frame\ttime\torder\trow\tsource",
                                      "1\t0.014286\t0\t1\tmode",
                                      "2\t0.028571\t0\t2\tobject",
                                      "3\t0.042857\t0\t3\ttransition-blur"}));
  std::ifstream header(dir.path / "timeline.tsv");
  std::string first_line;
  std::getline(header, first_line);
  EXPECT_EQ(first_line, "frame\ttime\torder\trow\tsource\tchecksum");
  // Each frame's checksum is that of its indices and palette as the PNG holds them.
  ASSERT_EQ(checksums.size(), 3u);
  EXPECT_EQ(checksums[0], PngChecksum(mode));
  EXPECT_EQ(checksums[1], PngChecksum(first));
  EXPECT_EQ(checksums[2], PngChecksum(second));
  EXPECT_NE(checksums[1], checksums[2]);

  // Frame k covers samples round((k-1)*48000/70) to round(k*48000/70): 2057 in all.
  const std::vector<std::uint8_t> wav = ReadBytes(dir.path / "audio.wav");
  ASSERT_EQ(wav.size(), 44u + 2057u * 4);
  const std::size_t last = 44 + 2056 * 4;
  EXPECT_EQ(wav[last] | (wav[last + 1] << 8), 2056);
}

// The audio.wav's samples: ToneMusic's sample n is (n, -n), so each one
// tells where in the song it comes from.
std::vector<std::int64_t> WavSampleNumbers(const fs::path& path, std::uint32_t* header_bytes = nullptr) {
  const std::vector<std::uint8_t> wav = ReadBytes(path);
  EXPECT_GE(wav.size(), 44u);
  if (header_bytes) *header_bytes = wav[40] | (wav[41] << 8) | (wav[42] << 16) | (wav[43] << 24);
  std::vector<std::int64_t> n;
  for (std::size_t at = 44; at + 4 <= wav.size(); at += 4) n.push_back(wav[at] | (wav[at + 1] << 8));
  return n;
}

std::string FrameName(std::int64_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(k));
  return name;
}

std::size_t FrameFiles(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir / "frames")) n += e.is_regular_file();
  return n;
}

std::string Time(double seconds) {
  char t[32];
  std::snprintf(t, sizeof t, "%.6f", seconds);
  return t;
}

CaptureSettings AtRate(std::string_view fps, std::optional<ShowPoint> from = {},
                       std::optional<ShowPoint> to = {}) {
  CaptureSettings settings;
  settings.fps = *ParseFrameRate(fps);
  settings.from = from;
  settings.to = to;
  return settings;
}

// A show of 100 frames, frame j = Pattern(j) (the mode frame all zero), as
// recorded at output rate N: output frame k shows show frame
// min(100, max(1, floor(70k/N))), up to the first frame at or after the
// show's last present, and the soundtrack is the same at every N.
TEST(Recorder, OutputFramesShowTheLastShowFrameAtTheirTime) {
  struct Case {
    const char* fps;
    std::int64_t num, den;  // N
    std::size_t frames;     // ceil(100 N / 70)
  };
  for (const Case c : {Case{"70", 70, 1, 100}, Case{"60", 60, 1, 86}, Case{"140", 140, 1, 200},
                       Case{"7", 7, 1, 10}, Case{"29.97", 2997, 100, 43}}) {
    SCOPED_TRACE(c.fps);
    TempDir dir;
    Rig r(dir.path, 3, AtRate(c.fps));
    r.Start();
    for (int j = 2; j <= 100; ++j) EXPECT_TRUE(r.Present(Pattern(j), FrameSource::Tunnel));
    const CaptureResult result = r.Finish();
    EXPECT_EQ(result.stop, CaptureStop::ShowEnded);
    ASSERT_EQ(result.frames, static_cast<std::int64_t>(c.frames));
    const std::vector<std::string> lines = TimelineLines(dir.path);
    ASSERT_EQ(lines.size(), c.frames + 1);
    EXPECT_EQ(FrameFiles(dir.path), c.frames);
    for (std::int64_t k = 1; k <= static_cast<std::int64_t>(c.frames); ++k) {
      const std::int64_t j = std::min<std::int64_t>(100, std::max<std::int64_t>(1, 70 * k * c.den / c.num));
      // ToneMusic's order is frames / 10, its row frames % 64, taken at show frame j.
      EXPECT_EQ(lines[k], std::to_string(k) + "\t" + Time(static_cast<double>(k * c.den) / c.num) +
                              "\t" + std::to_string(j / 10) + "\t" + std::to_string(j % 64) + "\t" +
                              (j == 1 ? "mode" : "tunnel"))
          << "frame " << k;
      const Screen expected = j == 1 ? Screen{} : Pattern(static_cast<int>(j));
      EXPECT_EQ(ReadPng(dir.path / "frames" / FrameName(k)).pixels,
                std::vector<std::uint8_t>(expected.begin(), expected.end())) << k;
    }
    // round(100 * 48000 / 70) samples, 0 to 68570, at every rate.
    std::uint32_t data_bytes = 0;
    const std::vector<std::int64_t> samples = WavSampleNumbers(dir.path / "audio.wav", &data_bytes);
    ASSERT_EQ(samples.size(), 68571u);
    EXPECT_EQ(data_bytes, 68571u * 4);
    EXPECT_EQ(samples.back(), 68570 % 65536);
    EXPECT_EQ(result.audio_frames, 68571);
  }
}

// The page keeps only a timeline, in memory: with no frame files to work out
// the checksums, the recorder does, and the text is the folder's
// timeline.tsv byte for byte, at the show's rate and at one that pairs.
TEST(Recorder, ATimelineKeptInMemoryIsTheFoldersTimeline) {
  for (const char* fps : {"70", "25"}) {
    SCOPED_TRACE(fps);
    TempDir dir;
    Rig files(dir.path, 2, AtRate(fps));
    VirtualClock clock;
    ScriptedPlatform platform(clock);
    MemoryTimeline memory;
    CaptureSettings settings = AtRate(fps);
    settings.sinks.timeline = &memory;
    Recorder recorder(clock, settings);
    std::string error;
    ASSERT_TRUE(recorder.Open(error)) << error;
    ToneMusic music(clock, recorder.audio());
    recorder.set_music(&music);
    DacPalette dac{};
    const auto present = [&](const Screen& screen, FrameSource source) {
      platform.Present(screen, dac, source);
      recorder.AfterPresent(PresentedFrame{screen, dac, source});
    };
    files.Start();
    present(Screen{}, FrameSource::Mode);
    dac = RampPalette();
    for (int j = 2; j <= 60; ++j) {
      if (j == 40) {
        SetPaletteEntry(files.dac, 1, 63, 0, 0);  // the checksums cover the palette too
        SetPaletteEntry(dac, 1, 63, 0, 0);
      }
      const FrameSource source = j % 2 ? FrameSource::Landscape : FrameSource::Clear;
      files.Present(Pattern(j % 7), source);
      present(Pattern(j % 7), source);
    }
    ASSERT_EQ(files.Finish().stop, CaptureStop::ShowEnded);
    music.Stop();
    recorder.set_music(nullptr);
    const CaptureResult result = recorder.Finish(true);
    EXPECT_EQ(result.stop, CaptureStop::ShowEnded);
    const std::vector<std::uint8_t> on_disk = ReadBytes(dir.path / "timeline.tsv");
    ASSERT_GT(result.frames, 20);
    EXPECT_EQ(memory.text(), std::string(on_disk.begin(), on_disk.end()));
  }
}

// An excerpt is the same lines, files and samples as the whole recording at
// the same times: output frames from the one on screen at `from` up to, not
// including, the one on screen at `to` of a 60 fps recording, numbered
// from 1, with the samples from round(48000 (k0 - 1) / 60) up to
// round(48000 k1 / 60); an excerpt that runs into the end of the show stops
// where the song did.
TEST(Recorder, AnExcerptHoldsTheWholeRecordingsFramesAndSamplesAtItsTimes) {
  const auto show = [](Rig& r, int presents, std::vector<bool>* go_on = nullptr) {
    r.Start();
    for (int j = 2; j <= presents; ++j) {
      const bool more = r.Present(Pattern(j), j % 3 ? FrameSource::Landscape : FrameSource::Clear);
      if (go_on) go_on->push_back(more);
      if (!more) break;
    }
  };
  TempDir whole_dir;
  Rig whole(whole_dir.path, 2, AtRate("60"));
  show(whole, 100);
  ASSERT_EQ(whole.Finish().frames, 86);
  std::vector<std::string> whole_sums;
  const std::vector<std::string> whole_lines = TimelineLines(whole_dir.path, &whole_sums);
  const std::vector<std::int64_t> whole_audio = WavSampleNumbers(whole_dir.path / "audio.wav");

  struct Case {
    const char* from;
    const char* to;          // nullptr: to the end of the show
    std::int64_t k0, k1;     // the whole recording's frames it holds
    std::int64_t stops_at;   // the present that ends the show, 0: none does
    std::int64_t audio_end;  // its last sample + 1
  };
  // Frame 65 (at 65/60 s) is ready at the present of show frame 76
  // (76/70 s >= 65/60 s); frame 86 ends at the song's last sample.
  for (const Case c : {Case{"0.3", "1.1", 18, 65, 76, 52000}, Case{"0.31", "1.105", 18, 65, 76, 52000},
                       Case{"1.2", nullptr, 72, 86, 0, 68571},
                       Case{"0", "0:00.05", 1, 2, 3, 1600}}) {
    SCOPED_TRACE(c.from);
    TempDir dir;
    Rig r(dir.path, 2,
          AtRate("60", ParseShowPoint(c.from), c.to ? ParseShowPoint(c.to) : std::nullopt));
    std::vector<bool> go_on;
    show(r, 100, &go_on);
    if (c.stops_at) {
      ASSERT_EQ(go_on.size(), static_cast<std::size_t>(c.stops_at - 1));
      EXPECT_FALSE(go_on.back()) << "the show stops once the last frame is written";
    } else {
      EXPECT_EQ(go_on, std::vector<bool>(99, true));
    }
    const CaptureResult result = r.Finish(c.stops_at == 0);
    EXPECT_EQ(result.stop, c.stops_at ? CaptureStop::ReachedTo : CaptureStop::ShowEnded);
    ASSERT_EQ(result.frames, c.k1 - c.k0 + 1);
    std::vector<std::string> sums;
    const std::vector<std::string> lines = TimelineLines(dir.path, &sums);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(result.frames) + 1);
    EXPECT_EQ(FrameFiles(dir.path), static_cast<std::size_t>(result.frames));
    for (std::int64_t f = 1; f <= result.frames; ++f) {
      const std::int64_t k = c.k0 + f - 1;
      // The same line but for the frame number, which numbers the files.
      const std::string& w = whole_lines[static_cast<std::size_t>(k)];
      EXPECT_EQ(lines[static_cast<std::size_t>(f)], std::to_string(f) + w.substr(w.find('\t')));
      EXPECT_EQ(sums[static_cast<std::size_t>(f - 1)], whole_sums[static_cast<std::size_t>(k - 1)]);
      EXPECT_EQ(ReadBytes(dir.path / "frames" / FrameName(f)),
                ReadBytes(whole_dir.path / "frames" / FrameName(k)));
    }
    const std::int64_t audio_begin = (48000 * (c.k0 - 1) + 30) / 60;
    const std::vector<std::int64_t> audio = WavSampleNumbers(dir.path / "audio.wav");
    EXPECT_EQ(result.audio_frames, c.audio_end - audio_begin);
    EXPECT_EQ(audio, std::vector<std::int64_t>(whole_audio.begin() + audio_begin,
                                               whole_audio.begin() + c.audio_end));
  }
}

TEST(Recorder, OutputDoesNotDependOnTheNumberOfEncoders) {
  TempDir one, many;
  for (const auto& [dir, threads] : {std::pair{&one, 1}, std::pair{&many, 8}}) {
    Rig r(dir->path, threads);
    r.Start();
    for (int i = 0; i < 60; ++i)
      r.Present(Pattern(i % 7), i % 2 ? FrameSource::Landscape : FrameSource::Clear);
    EXPECT_EQ(r.Finish().stop, CaptureStop::ShowEnded);
  }
  std::size_t files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(one.path)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const fs::path twin = many.path / fs::relative(e.path(), one.path);
    EXPECT_EQ(ReadBytes(e.path()), ReadBytes(twin)) << twin;
  }
  EXPECT_EQ(files, 61u + 2u);
}

// What a stopped recording leaves: frames 1 to K, no file after a hole, a
// timeline of K lines and exactly the samples of those K frames, with a
// header that says so.
void ExpectConsistentPrefix(const fs::path& dir, std::int64_t k) {
  EXPECT_EQ(FrameFiles(dir), static_cast<std::size_t>(k));
  for (std::int64_t f = 1; f <= k; ++f) EXPECT_TRUE(ReadPng(dir / "frames" / FrameName(f)).ok) << f;
  EXPECT_EQ(TimelineLines(dir).size(), static_cast<std::size_t>(k) + 1);
  std::uint32_t data_bytes = 0;
  const std::vector<std::int64_t> samples = WavSampleNumbers(dir / "audio.wav", &data_bytes);
  const std::size_t expected = static_cast<std::size_t>((48000 * k + 35) / 70);
  EXPECT_EQ(samples.size(), expected);
  EXPECT_EQ(data_bytes, expected * 4);
}

TEST(Recorder, AFrameThatCannotBeWrittenLeavesTheFramesBeforeIt) {
  TempDir dir;
  // Frame 5 fails late, after later frames have been written by other encoders.
  const auto write_file = [](const std::string& path, std::span<const std::uint8_t> bytes,
                             std::string& error) {
    if (path.ends_with("000005.png")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      error = path + ": cannot write: No space left on device";
      return false;
    }
    return WriteWholeFile(path, bytes, error);
  };
  Rig r(dir.path, 4, {}, write_file);
  r.Start();
  int presents = 1;
  while (presents < 5000 && r.Present(Pattern(presents % 8), FrameSource::Tunnel)) ++presents;
  EXPECT_LT(presents, 5000) << "the show stops";
  const CaptureResult result = r.Finish(false);
  EXPECT_EQ(result.stop, CaptureStop::WriteError);
  EXPECT_EQ(result.error, (dir.path / "frames" / "000005.png").string() +
                              ": cannot write: No space left on device");
  EXPECT_EQ(result.frames, 4);
  ExpectConsistentPrefix(dir.path, 4);
}

TEST(Recorder, AFullDiskUnderTheSoundtrackCutsEveryFileToTheSameFrames) {
  // Files stop growing at 100000 bytes: every frame file fits, the WAV's
  // samples run out in frame 37 (round(37 * 48000 / 70) = 25371 > 24989).
  TempDir dir;
  CaptureResult result;
  test::WithFileSizeLimit(100000, [&] {
    Rig r(dir.path, 2);
    r.Start();
    for (int i = 2; i <= 60; ++i) r.Present(Pattern(i), FrameSource::Tunnel);
    result = r.Finish();
  });
  EXPECT_EQ(result.stop, CaptureStop::WriteError);
  EXPECT_NE(result.error.find("audio.wav: cannot write: File too large"), std::string::npos)
      << result.error;
  EXPECT_EQ(result.frames, 36);
  ExpectConsistentPrefix(dir.path, 36);
}

// Without --to, a scene that waits for an order position stops the recording
// once the song has wrapped twice since the scene began, or at the backstop.
TEST(Recorder, AShowThatCannotEndIsStopped) {
  struct Case {
    const char* what;
    SceneStart scene;
    bool counts_wraps;
    std::optional<ShowPoint> to;
    std::int64_t stops_at;  // the present, 0: none of 1000
    CaptureStop stop;
  };
  // Four order entries of 64 one-frame rows: a wrap every 256 frames. The
  // scene begins at frame 100, the wraps fall on frames 256 and 512.
  const Case cases[] = {
      {"waiting", {"landscape", 13}, true, {}, 512, CaptureStop::Endless},
      {"ends on its own", {"textures", -1}, true, {}, 0, CaptureStop::ShowEnded},
      {"with an end given", {"landscape", 13}, true, ParseShowPoint("20"), 0, CaptureStop::ShowEnded},
      // A scene as the end may never begin either.
      {"with a scene as the end", {"landscape", 13}, true, ParseShowPoint("plasma"), 512,
       CaptureStop::Endless},
      {"no wraps told", {"landscape", 13}, false, {}, 700, CaptureStop::Backstop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CaptureSettings settings = AtRate("7", {}, c.to);
    settings.backstop_frames = 700;
    Rig r(dir.path, 1, settings);
    const SongWraps* wraps = nullptr;
    r.music = std::make_unique<ToneMusic>(r.clock, r.recorder->audio(),
                                          MakeScriptedMusic(r.clock, ScriptedSong{4, 1}, &wraps));
    r.recorder->set_music(r.music.get(), c.counts_wraps ? wraps : nullptr);
    r.Start();
    std::int64_t stopped = 0;
    for (int j = 2; j <= 1000 && !stopped; ++j) {
      if (j == 100) r.recorder->SceneStarted(c.scene);
      if (!r.Present(Pattern(j % 5), FrameSource::Landscape)) stopped = j;
    }
    EXPECT_EQ(stopped, c.stops_at);
    const CaptureResult result = r.Finish(stopped == 0);
    EXPECT_EQ(result.stop, c.stop);
    if (c.stop == CaptureStop::Endless || c.stop == CaptureStop::Backstop) {
      EXPECT_STREQ(result.scene.name, "landscape");
      EXPECT_EQ(result.scene.awaits_position, 13);
      // What was shown up to the stop is there, whole: output frames at 1/7 s.
      EXPECT_EQ(result.frames, c.stops_at / 10);
      EXPECT_EQ(TimelineLines(dir.path).size(), static_cast<std::size_t>(result.frames) + 1);
    }
  }
}

TEST(RecordFolder, AFileInTheWayOfTheFramesDirectoryIsRefusedAtOpen) {
  TempDir dir;
  std::ofstream(dir.path / "frames") << "x";
  RecordFolderSettings files;
  files.dir = dir.path;
  RecordFolder folder(files);
  std::string error;
  EXPECT_FALSE(folder.Open(error));
  const std::string said = (dir.path / "frames").string() + ": cannot create the directory: ";
  EXPECT_EQ(error.rfind(said, 0), 0u) << error;
}

TEST(Recorder, ProgressLineIsRewrittenInPlaceAndClearedAtTheEnd) {
  TempDir dir;
  Rig r(dir.path, 1);
  r.Start();
  const std::string shown = r.progress.str();
  EXPECT_EQ(shown.rfind("\rframe 1  0:00.01  order 0 row 1  mode", 0), 0u) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  r.Finish();
  const std::string all = r.progress.str();
  EXPECT_EQ(all.back(), '\r');
  EXPECT_EQ(all.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace intro
