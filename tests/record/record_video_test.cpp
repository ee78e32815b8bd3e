// `intro --video FILE` through the real program, read back with the FFmpeg
// libraries: stream types, sizes, frame counts, the mkv's frames in exactly
// the colours of the same recording's PNGs, and the refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "music/fixtures.h"
#include "support/beam_lines.h"
#include "support/program.h"
#include "support/record_test_util.h"
#include "support/video_read.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;

using test::ProgramRun;
using test::ReadVideo;

// The program run in cwd with the seed, the composed song and the words of args.
ProgramRun Intro(const TempDir& cwd, const std::string& args) {
  std::vector<std::string> argv = test::Command(INTRO_BINARY, "--seed 01:02:03.04 " + args);
  argv.insert(argv.end(), {"--module", SOUNDTRACK_MODULE});
  return test::RunProgram(argv, {cwd.path, {}});
}

using Video = test::VideoReadBack;

// A 0RGB or BGR0 picture (the mkv's FFV1) as 8-bit R, G, B per pixel; nothing
// for any other layout.
std::vector<std::uint8_t> PackedRgb(const AVFrame& frame) {
  std::vector<std::uint8_t> rgb;
  if (frame.format != AV_PIX_FMT_BGR0 && frame.format != AV_PIX_FMT_0RGB) return rgb;
  const bool bgr = frame.format == AV_PIX_FMT_BGR0;
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
    for (int x = 0; x < frame.width; ++x) {
      const std::uint8_t* p = row + 4 * x;
      if (bgr)
        rgb.insert(rgb.end(), {p[2], p[1], p[0]});
      else
        rgb.insert(rgb.end(), {p[1], p[2], p[3]});
    }
  }
  return rgb;
}

class RecordVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(INTRO_BINARY)) << INTRO_BINARY << " is not built";
    ASSERT_TRUE(fs::exists(SOUNDTRACK_MODULE)) << SOUNDTRACK_MODULE << " is not generated";
  }
  TempDir cwd;
};

// One second of the landscape at 30 output frames a second into both
// containers; the mkv together with --record, whose PNGs it must equal.
TEST_F(RecordVideo, AnExcerptGoesIntoAnMp4AndALosslessMkv) {
  const ProgramRun mp4 = Intro(cwd, "--fps 30 --from 20 --to 21 --video part.mp4");
  ASSERT_EQ(mp4.code, 0) << mp4.err;
  EXPECT_NE(mp4.err.find("recorded 30 frames (0:20.000 to 0:20.967 of the show at 30 fps"),
            std::string::npos) << mp4.err;
  const Video a = ReadVideo(cwd.path / "part.mp4");
  ASSERT_TRUE(a.opened);
  EXPECT_EQ(a.video.codec, "h264");
  EXPECT_EQ(a.video.width, 1600);
  EXPECT_EQ(a.video.height, 1200);
  EXPECT_EQ(std::ssize(a.frame_pts), 30);
  EXPECT_EQ(a.audio.codec, "aac");
  EXPECT_NEAR(static_cast<double>(a.audio_pairs), 48000.0, 2048.0) << "a second of sound";

  const ProgramRun mkv = Intro(cwd, "--fps 30 --from 20 --to 21 --video part.mkv --record rec");
  ASSERT_EQ(mkv.code, 0) << mkv.err;
  std::vector<std::vector<std::uint8_t>> pictures;  // the 0RGB/BGR0 ones
  const Video b = ReadVideo(cwd.path / "part.mkv", [&](const AVFrame& frame) {
    if (std::vector<std::uint8_t> rgb = PackedRgb(frame); !rgb.empty()) pictures.push_back(std::move(rgb));
  });
  ASSERT_TRUE(b.opened);
  EXPECT_EQ(b.video.codec, "ffv1");
  EXPECT_EQ(b.video.width, 320);
  EXPECT_EQ(b.video.height, 200);
  EXPECT_EQ(b.video.sample_aspect.num * 6, b.video.sample_aspect.den * 5) << "shown 4:3";
  EXPECT_EQ(b.audio.codec, "flac");
  // The samples of the frames, as audio.wav holds them.
  EXPECT_EQ(b.audio_pairs, static_cast<std::int64_t>((ReadBytes(cwd.path / "rec" / "audio.wav").size() - 44) / 4));
  ASSERT_EQ(pictures.size(), 30u);
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "%06zu.png", k + 1);
    const test::IndexedPng png = test::ReadPng(cwd.path / "rec" / "frames" / name);
    ASSERT_TRUE(png.ok) << name;
    std::vector<std::uint8_t> rgb;
    for (const std::uint8_t i : png.pixels) rgb.insert(rgb.end(), png.palette[i].begin(), png.palette[i].end());
    ASSERT_EQ(pictures[k], rgb) << "frame " << k + 1 << " decodes to the recorded colours";
  }
}

// --video-size and --crf reach the file: a tall picture, and a higher CRF
// makes a smaller one.
TEST_F(RecordVideo, TheSizeAndTheCrfShapeTheMp4) {
  const ProgramRun tall = Intro(cwd, "--fps 10 --from 20 --to 21 --video tall.mp4 --video-size 3200x2400 --crf 30");
  ASSERT_EQ(tall.code, 0) << tall.err;
  const ProgramRun coarse = Intro(cwd, "--fps 10 --from 20 --to 21 --video coarse.mp4 --crf 40");
  ASSERT_EQ(coarse.code, 0) << coarse.err;
  const ProgramRun fine = Intro(cwd, "--fps 10 --from 20 --to 21 --video fine.mp4 --crf 10");
  ASSERT_EQ(fine.code, 0) << fine.err;
  const Video v = ReadVideo(cwd.path / "tall.mp4");
  ASSERT_TRUE(v.opened);
  EXPECT_EQ(v.video.width, 3200);
  EXPECT_EQ(v.video.height, 2400);
  EXPECT_EQ(std::ssize(v.frame_pts), 10);
  EXPECT_LT(fs::file_size(cwd.path / "coarse.mp4") * 2, fs::file_size(cwd.path / "fine.mp4"));
}

// The mp4 with the CRT look at 3200 x 2400 (beam lines 6 px apart): the
// rows' mean brightness (luma) has the beam lines' strong component, the
// sharp mp4 none; the frames of the recording beside it are the exact ones.
TEST_F(RecordVideo, TheCrtLookDrawsBeamLinesInTheMp4AndLeavesTheFramesExact) {
  const std::string part = "--seed 12:34:56.78 --fps 10 --from 20 --to 20.5 --video-size 3200x2400 ";
  const ProgramRun crt = Intro(cwd, part + "--video crt.mp4 --look crt --record crt");
  ASSERT_EQ(crt.code, 0) << crt.err;
  const ProgramRun sharp = Intro(cwd, part + "--video sharp.mp4 --record sharp");
  ASSERT_EQ(sharp.code, 0) << sharp.err;
  EXPECT_EQ(ReadBytes(cwd.path / "crt" / "timeline.tsv"), ReadBytes(cwd.path / "sharp" / "timeline.tsv"));
  EXPECT_EQ(ReadBytes(cwd.path / "crt" / "frames" / "000003.png"), ReadBytes(cwd.path / "sharp" / "frames" / "000003.png"));
  const auto strengths = [&](const char* name) {
    std::vector<double> found;
    const test::VideoReadBack v = test::ReadVideo(cwd.path / name, [&](const AVFrame& f) {
      std::vector<double> means(static_cast<std::size_t>(f.height));
      for (int y = 0; y < f.height; ++y) {
        double sum = 0;
        const std::uint8_t* row = f.data[0] + static_cast<std::ptrdiff_t>(y) * f.linesize[0];
        for (int x = 0; x < f.width; ++x) sum += row[x];
        means[static_cast<std::size_t>(y)] = sum / f.width;
      }
      found.push_back(test::BeamLineStrength(means));
    });
    EXPECT_EQ(v.video.height, 2400) << name;
    return found;
  };
  const std::vector<double> with = strengths("crt.mp4"), without = strengths("sharp.mp4");
  ASSERT_EQ(with.size(), 5u);
  ASSERT_EQ(without.size(), 5u);
  for (std::size_t i = 0; i < with.size(); ++i) {
    EXPECT_GE(with[i], 50.0) << "frame " << i;
    EXPECT_LE(without[i], 5.0) << "frame " << i;
  }
}

TEST_F(RecordVideo, AnotherExtensionOrAnExistingFileIsRefused) {
  // A usage error as any other: the message, then the pointer to --help.
  const ProgramRun avi = Intro(cwd, "--video part.avi --to 1");
  EXPECT_EQ(avi.code, 2);
  EXPECT_EQ(avi.err, "intro: --video takes a file ending in .mp4 (H.264 and AAC) or .mkv (lossless"
                     " FFV1 and FLAC), not 'part.avi'\nTry 'intro --help' for more information.\n");
  EXPECT_FALSE(fs::exists(cwd.path / "part.avi"));

  // The mp4's settings mean nothing to the lossless mkv.
  for (const char* option : {"--crf 20", "--video-size 3200x2400"}) {
    const ProgramRun mkv = Intro(cwd, std::string("--video part.mkv --to 1 ") + option);
    EXPECT_EQ(mkv.code, 2) << option;
    EXPECT_EQ(mkv.err, "intro: " + std::string(option).substr(0, std::string(option).find(' ')) +
                           " is for an .mp4; an .mkv is lossless at 320x200\n"
                           "Try 'intro --help' for more information.\n");
    EXPECT_FALSE(fs::exists(cwd.path / "part.mkv"));
  }
  // Nor does the CRT look: the mkv holds the exact frames.
  const ProgramRun crt = Intro(cwd, "--video part.mkv --to 1 --look crt");
  EXPECT_EQ(crt.code, 2);
  EXPECT_EQ(crt.err, "intro: --look crt is for an .mp4; an .mkv holds the exact 320x200 frames\n"
                     "Try 'intro --help' for more information.\n");
  EXPECT_FALSE(fs::exists(cwd.path / "part.mkv"));

  std::ofstream(cwd.path / "old.mkv") << "mine";
  const ProgramRun existing = Intro(cwd, "--video old.mkv --record rec --to 1");
  EXPECT_EQ(existing.code, 2);
  EXPECT_EQ(existing.err, "intro: old.mkv exists; a video is written into a new file\n");
  EXPECT_EQ(ReadBytes(cwd.path / "old.mkv").size(), 4u);
  EXPECT_FALSE(fs::exists(cwd.path / "rec")) << "nothing made before the refusal";
  EXPECT_EQ(std::count(existing.err.begin(), existing.err.end(), '\n'), 1) << existing.err;

  // A recording with no frame leaves no video behind.
  const ProgramRun past = Intro(cwd, "--video late.mp4 --from 5:00");
  EXPECT_EQ(past.code, 1) << past.err;
  EXPECT_FALSE(fs::exists(cwd.path / "late.mp4"));
}

// Nobody reads the program's output (`intro --video p.mp4 | true`, or a
// `| head -1` that has gone): the recording and the video run to their end
// all the same, with the usual exit code.
TEST_F(RecordVideo, ClosedOutputsStopNothing) {
  struct Case {
    bool closed_stdout, closed_stderr;
    const char* args;
  };
  const Case cases[] = {{true, false, "--video a.mp4"},
                        {false, true, "--video b.mkv --record b"},
                        {true, true, "--video c.mp4 --record c"}};
  for (const Case& c : cases) {
    std::vector<std::string> argv =
        test::Command(INTRO_BINARY, std::string("--seed 01:02:03.04 --fps 10 --from 20 --to 21 ") + c.args);
    argv.insert(argv.end(), {"--module", SOUNDTRACK_MODULE});
    const ProgramRun r = test::RunProgram(argv, {cwd.path, {}, c.closed_stdout, c.closed_stderr});
    EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
    const std::string name = test::Command("", c.args)[2];
    const Video v = ReadVideo(cwd.path / name);
    EXPECT_TRUE(v.opened) << c.args;
    EXPECT_EQ(std::ssize(v.frame_pts), 10) << c.args;
    if (std::string(c.args).find("--record") != std::string::npos) {
      const fs::path frames = cwd.path / name.substr(0, 1) / "frames";
      EXPECT_TRUE(fs::exists(frames / "000010.png")) << c.args;
      EXPECT_FALSE(fs::exists(frames / "000011.png")) << c.args;
    }
  }
}

// SIGTERM while a song that never ends the show is recorded to a video and
// PNGs together: the video holds exactly the frames the directory holds.
TEST_F(RecordVideo, AStoppedVideoHoldsTheFramesTheRecordingKept) {
  std::vector<std::uint8_t> orders;
  for (int i = 0; i < 12; ++i) orders.push_back(static_cast<std::uint8_t>(i % 3));
  fixtures::WriteFile(cwd.path / "short.s3m", s3m::Write(fixtures::FastSong(orders, 8)));
  test::Program program({INTRO_BINARY, "--record", (cwd.path / "rec").string(), "--video",
                         (cwd.path / "v.mkv").string(), "--to", "3600", "--module",
                         (cwd.path / "short.s3m").string()});
  ASSERT_TRUE(program.started());
  const fs::path last_wanted = cwd.path / "rec" / "frames" / "000100.png";
  EXPECT_TRUE(program.WaitUntil([&] { return fs::exists(last_wanted); }));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Finish().code, 143);
  std::size_t pngs = 0;
  for (const auto& e : fs::directory_iterator(cwd.path / "rec" / "frames")) pngs += e.is_regular_file();
  EXPECT_GE(pngs, 100u);
  const Video v = ReadVideo(cwd.path / "v.mkv");
  ASSERT_TRUE(v.opened);
  EXPECT_EQ(std::ssize(v.frame_pts), static_cast<int>(pngs));
  EXPECT_EQ(v.audio_pairs, static_cast<std::int64_t>((ReadBytes(cwd.path / "rec" / "audio.wav").size() - 44) / 4));
}

// The number after "stopped after frame " in a message, or -1.
std::int64_t FramesNamed(const std::string& err) {
  const std::string key = "stopped after frame ";
  const std::size_t at = err.find(key);
  return at == std::string::npos ? -1 : std::atoll(err.c_str() + at + key.size());
}

// A disk that fills half way through (each file may have half the whole
// video's bytes), or that is full from the start: the message names the
// frames kept, the video decodes without a complaint to its last frame and
// holds exactly those, and so does the record folder beside it; with no
// whole frame there is no video and no folder, and the message says so.
TEST_F(RecordVideo, AFullDiskLeavesAVideoOfExactlyTheFramesTheMessageNames) {
  for (const char* ext : {"mp4", "mkv"}) {
    const std::string args = "--fps 30 --to 4 --video ";
    const std::string whole_name = std::string("whole.") + ext;
    const ProgramRun whole = Intro(cwd, args + whole_name);
    ASSERT_EQ(whole.code, 0) << whole.err;
    const auto half = static_cast<rlim_t>(fs::file_size(cwd.path / whole_name) / 2);
    for (const bool with_record : {false, true}) {
      for (const rlim_t limit : {half, rlim_t{1000}}) {
        const std::string name = std::string("cut") + (with_record ? "_rec" : "") + "_" +
                                 std::to_string(limit) + "." + ext;
        const std::string rec = "rec_" + name;
        SCOPED_TRACE(name);
        ProgramRun run;
        test::WithFileSizeLimit(limit, [&] {
          run = Intro(cwd, args + name + (with_record ? " --record " + rec : ""));
        });
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (limit < half) {
          EXPECT_NE(run.err.find("nothing was kept"), std::string::npos) << run.err;
          EXPECT_FALSE(fs::exists(cwd.path / name));
          EXPECT_FALSE(fs::exists(cwd.path / rec));
          continue;
        }
        const std::int64_t named = FramesNamed(run.err);
        EXPECT_GT(named, 10) << run.err;
        const Video v = ReadVideo(cwd.path / name);
        ASSERT_TRUE(v.opened);
        EXPECT_EQ(v.complaints, std::vector<std::string>{});
        EXPECT_EQ(std::ssize(v.frame_pts), named);
        if (!with_record) continue;
        std::size_t pngs = 0;
        for (const auto& e : fs::directory_iterator(cwd.path / rec / "frames")) pngs += e.is_regular_file();
        EXPECT_EQ(static_cast<std::int64_t>(pngs), named);
        std::ifstream timeline(cwd.path / rec / "timeline.tsv");
        const auto lines = std::count(std::istreambuf_iterator<char>(timeline), {}, '\n');
        EXPECT_EQ(lines, named + 1);  // and the header
        // The sound of those frames: 1600 sample pairs each, the video's
        // within an audio frame of the WAV's.
        const auto wav_pairs = static_cast<std::int64_t>((fs::file_size(cwd.path / rec / "audio.wav") - 44) / 4);
        EXPECT_EQ(wav_pairs, named * 1600);
        EXPECT_NEAR(static_cast<double>(v.audio_pairs), static_cast<double>(wav_pairs), 4096.0);
      }
    }
  }
}

}  // namespace
}  // namespace intro
