// The recorder driven by hand: what each present leaves in the directory, the
// clock it advances, and how a write error stops the show.
#include "main/recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cinttypes>
#include <cstdio>

#include "gfx/page.h"
#include "platform/record_test_util.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ReadPng;
using testing::TempDir;
using testing::ToneMusic;

using Screen = std::array<std::uint8_t, kScreenBytes>;

// Fills a screen from a linear congruential sequence, so a seed gives the same bytes on every call
// and a test can rebuild a screen instead of keeping it. The multiplier on the seed is odd, so
// different seeds start from different states; seed 0 starts from 1.
Screen Pattern(int seed) {
  Screen s;
  std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  for (std::uint8_t& b : s) {
    x = x * 1103515245u + 12345u;
    // The top byte is used because the low bits of a sequence modulo 2^32 repeat after very short
    // periods.
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return s;
}

// Stands in for the show around one recorder. The member order matters: the recorder is handed the
// clock and the progress stream, and members are destroyed in reverse, so both outlive it, and the
// music goes before the recorder whose audio sink it was given.
struct Rig {
  explicit Rig(const fs::path& dir, int threads, double fps = 70) {
    clock.fps = fps;
    RecordSettings settings;
    settings.dir = dir;
    settings.threads = threads;
    recorder = std::make_unique<Recorder>(clock, settings, &progress);
    platform = &recorder->platform();
    std::string error;
    opened = recorder->Open(error);
    // A constructor cannot use a fatal ASSERT, so a failed open is recorded here and the test body
    // still runs.
    EXPECT_TRUE(opened) << error;
    music = std::make_unique<ToneMusic>(clock, recorder->audio());
    recorder->set_music(music.get());
  }
  // What the show's present does: the platform, then the recorder.
  bool Present(const Screen& screen, FrameSource source) {
    platform->Present(screen, source);
    // The frame carries the rig's own palette copy, not one read back from the platform, so
    // palette changes have to go through SetDac to keep the two equal.
    return recorder->AfterPresent(PresentedFrame{screen, dac, source});
  }
  void SetDac(const Palette& palette) {
    dac = palette;
    for (int i = 0; i < 256; ++i)
      platform->SetDacEntry(static_cast<std::uint8_t>(i), palette[i][0], palette[i][1], palette[i][2]);
  }
  // What the show does around its first frames: the mode frame on a black
  // palette, then the ramp, then frames of its own.
  void Start() {
    Screen zero{};
    platform->SetVideoMode(0x13);
    // This is frame 1 of every rig that calls Start, so a test's own presents begin at frame 2.
    // The ramp has to come after it, or the first PNG would not be black.
    Present(zero, FrameSource::Mode);
    SetDac(RampPalette());
  }
  // Ends the show in order: text mode, music stopped, music detached, and then the recorder closes
  // its output. The result lists the errors, empty on success. Tests read the output files after
  // this call.
  std::vector<std::string> Finish() {
    platform->SetVideoMode(0x03);
    music->Stop();
    recorder->set_music(nullptr);
    return recorder->Finish();
  }
  VirtualClock clock;
  std::ostringstream progress;
  std::unique_ptr<Recorder> recorder;
  Platform* platform = nullptr;
  Palette dac{};
  std::unique_ptr<ToneMusic> music;
  bool opened = false;
};

// The timeline's lines without their checksum column, and that column.
std::vector<std::string> TimelineLines(const fs::path& dir, std::vector<std::string>* checksums = nullptr) {
  std::ifstream in(dir / "timeline.tsv");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.rfind('\t');
    // The line is pushed after this check, so lines is still empty at the header and its column
    // title is not taken for a checksum. Checksum i therefore belongs to lines[i + 1].
    if (checksums && !lines.empty()) checksums->push_back(line.substr(tab + 1));
    lines.push_back(line.substr(0, tab));
  }
  return lines;
}

// FNV-1a 64 of a decoded PNG's indices and then its PLTE, as 16 hex digits.
std::string PngChecksum(const testing::IndexedPng& png) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&h](std::uint8_t b) { h = (h ^ b) * 0x100000001b3ull; };
  for (std::uint8_t b : png.pixels) add(b);
  for (const auto& entry : png.palette)
    for (std::uint8_t c : entry) add(c);
  // Sixteen digits and the terminating zero; the format pads with leading zeros so that small
  // hashes compare equal as text too.
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, h);
  return text;
}

TEST(Recorder, EveryPresentIsOneFrameOnDiskAndOneTickOfTheClock) {
  TempDir dir;
  Rig r(dir.path, 2);
  r.Start();
  const Screen a = Pattern(1), b = Pattern(2);
  r.platform->WaitRetrace();  // the retrace and the present after it make one frame
  r.Present(a, FrameSource::Object);
  r.Present(b, FrameSource::TransitionBlur);
  // The mode frame, a and b. The retrace wait adds no tick of its own.
  EXPECT_EQ(r.clock.frames, 3);
  EXPECT_FALSE(r.platform->QuitRequested());
  EXPECT_FALSE(r.platform->EscapePressed());
  EXPECT_TRUE(r.Finish().empty());

  const testing::IndexedPng mode = ReadPng(dir.path / "frames" / "000001.png");
  const testing::IndexedPng first = ReadPng(dir.path / "frames" / "000002.png");
  const testing::IndexedPng second = ReadPng(dir.path / "frames" / "000003.png");
  ASSERT_TRUE(mode.ok && first.ok && second.ok);
  // Neither the retrace wait nor the switch to text mode in Finish may leave a frame behind.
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
  // Entry 7 is (0, 0, 1) in 6 bits, and (255 + 31) / 63 = 4.
  EXPECT_EQ(first.palette[7], (std::array<std::uint8_t, 3>{0, 0, 4}));
  // Entry 100 is (12, 12, 25): 3091 / 63 = 49 and 6406 / 63 = 101, both rounded down by the
  // integer division.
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
  // A 44-byte header, then 4 bytes for each stereo pair of 16-bit samples; 3 * 48000 / 70 =
  // 2057.14 rounds to 2057.
  ASSERT_EQ(wav.size(), 44u + 2057u * 4);
  EXPECT_EQ(r.recorder->audio_frames(), 2057u);
  const std::size_t last = 44 + 2056 * 4;
  // The tone's first channel holds the sample's own index, so the last of 2057 reads 2056, low
  // byte first.
  EXPECT_EQ(wav[last] | (wav[last + 1] << 8), 2056);
}

TEST(Recorder, OrderAndRowAreTakenAfterThePresentAtTheNewTime) {
  TempDir dir;
  Rig r(dir.path, 1, 7);
  r.Start();
  for (int i = 0; i < 11; ++i) r.Present(Pattern(i), FrameSource::Tunnel);
  EXPECT_TRUE(r.Finish().empty());
  const std::vector<std::string> lines = TimelineLines(dir.path);
  // The header, the mode frame and eleven presents. With the header at index 0, lines[k] is frame
  // k.
  ASSERT_EQ(lines.size(), 13u);
  // At 7 frames a second frame 10 ends at 10 / 7 = 1.428571 s.
  EXPECT_EQ(lines[10], "10\t1.428571\t1\t10\ttunnel");
  EXPECT_EQ(lines[12], "12\t1.714286\t1\t12\ttunnel");
  // 12 * 48000 / 7 = 82285.71, so this length also shows that the sample count is rounded and not
  // cut.
  EXPECT_EQ(ReadBytes(dir.path / "audio.wav").size(), 44u + 82286u * 4) << "12/7 s at 48 kHz";
}

TEST(Recorder, OutputDoesNotDependOnTheNumberOfEncoders) {
  TempDir one, many;
  // Pointers let the pairs refer to the two directories, which must outlive the loop for the
  // comparison below.
  for (const auto& [dir, threads] : {std::pair{&one, 1}, std::pair{&many, 8}}) {
    Rig r(dir->path, threads);
    r.Start();
    for (int i = 0; i < 60; ++i)
      r.Present(Pattern(i % 7), i % 2 ? FrameSource::Landscape : FrameSource::Clear);
    EXPECT_TRUE(r.Finish().empty());
  }
  std::size_t files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(one.path)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const fs::path twin = many.path / fs::relative(e.path(), one.path);
    EXPECT_EQ(ReadBytes(e.path()), ReadBytes(twin)) << twin;
  }
  // 61 PNGs, the mode frame and 60 presents, plus the timeline and the WAV. The count also keeps
  // the loop from passing on an empty directory.
  EXPECT_EQ(files, 61u + 2u);
}

TEST(Recorder, AFrameThatCannotBeWrittenStopsTheShowAndIsReported) {
  TempDir dir;
  Rig r(dir.path, 2);
  r.Start();
  // Frames can no longer be created: the frames directory is now a file.
  fs::remove_all(dir.path / "frames");
  std::ofstream(dir.path / "frames") << "in the way";
  // The result is ignored because an encoder thread may hit the error after this call has
  // returned; the checks wait for Finish.
  r.Present(Pattern(1), FrameSource::Title);
  const std::vector<std::string> errors = r.Finish();
  ASSERT_FALSE(errors.empty());
  // The number's last digit is left open: the mode frame may still be waiting for its encoder when
  // the directory goes, so either frame 1 or frame 2 can be the first to fail.
  EXPECT_NE(errors[0].find("frames/00000"), std::string::npos) << errors[0];
  EXPECT_TRUE(r.platform->QuitRequested()) << "the show goes to its shutdown";
  // What was written is still whole: the timeline and a WAV whose header fits.
  const std::vector<std::uint8_t> wav = ReadBytes(dir.path / "audio.wav");
  ASSERT_GE(wav.size(), 44u);
  // The data size is a little-endian field at offset 40. Three of its bytes are enough here, as
  // two frames of sound come to about 5.5 KB.
  EXPECT_EQ(wav[40] | (wav[41] << 8) | (wav[42] << 16), static_cast<int>(wav.size() - 44));
}

TEST(Recorder, AFullDiskUnderTheSoundtrackIsReported) {
  TempDir dir;
  // Every write to this device fails with ENOSPC. The link must be in place before the rig opens
  // its files.
  fs::create_symlink("/dev/full", dir.path / "audio.wav");
  Rig r(dir.path, 1);
  r.Start();
  // A write error shows up once buffered sound is flushed, not at the first present. At about 2.7
  // KB a frame, 200 presents push some 550 KB, and the bound ends the loop even if no error comes.
  for (int i = 0; i < 200 && !r.platform->QuitRequested(); ++i)
    r.Present(Pattern(i), FrameSource::Tunnel);
  EXPECT_TRUE(r.platform->QuitRequested()) << "the audio buffer filled and failed to flush";
  const std::vector<std::string> errors = r.Finish();
  // Exactly one entry: the failure is not repeated for later writes or at the close. It is fatal
  // because errors[0] is read next.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("audio.wav"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("No space left"), std::string::npos) << errors[0];
}

TEST(Recorder, AFileInTheWayOfTheFramesDirectoryIsRefusedAtOpen) {
  TempDir dir;
  std::ofstream(dir.path / "frames") << "x";
  VirtualClock clock;
  RecordSettings settings;
  settings.dir = dir.path;
  // Built without the rig, whose constructor expects the open to succeed, and without a progress
  // stream.
  Recorder recorder(clock, settings);
  std::string error;
  EXPECT_FALSE(recorder.Open(error));
  EXPECT_NE(error.find("frames"), std::string::npos) << error;
}

TEST(Recorder, ProgressLineIsRewrittenInPlaceAndClearedAtTheEnd) {
  TempDir dir;
  Rig r(dir.path, 1);
  r.Start();
  const std::string shown = r.progress.str();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // tolerates whatever follows the source name.
  EXPECT_EQ(shown.rfind("\rframe 1  0:00.01  order 0 row 1  mode", 0), 0u) << shown;
  EXPECT_EQ(shown.find('\n'), std::string::npos);
  r.Finish();
  const std::string all = r.progress.str();
  // The closing carriage return leaves the cursor in the first column, so later output starts on
  // the cleared line.
  EXPECT_EQ(all.back(), '\r');
  EXPECT_EQ(all.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace intro
