// The video writer's files read back with the same FFmpeg libraries: streams,
// sizes, rates, frame and sample counts, the mkv's exact colours and sound,
// the mp4's hard 5 x 6 pixels, refusals, and a file cut short by a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "record/video_writer.h"
#include "support/record_test_util.h"
#include "support/video_read.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using test::TempDir;
using Kind = VideoWriter::Kind;
constexpr int kMp4Height = kHeight * 6;

// Red rises, green falls and blue wraps seven times across the indices, so
// swapped channels or a shifted index show.
RgbPalette TestPalette() {
  RgbPalette p{};
  for (int i = 0; i < 256; ++i)
    p[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
            static_cast<std::uint8_t>(i * 7)};
  return p;
}

// Frame n: bars 3 pixels wide that move right by one pixel a frame, rows 2
// high in the other direction, and a lone pixel of index 255 that walks the
// diagonal: neighbouring pixels differ, and no frame repeats another.
std::vector<std::uint8_t> TestFrame(int n) {
  std::vector<std::uint8_t> f(kScreenBytes);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      f[static_cast<std::size_t>(y * kWidth + x)] =
          static_cast<std::uint8_t>(((x + 320 - n) / 3 * 37 + y / 2 * 11) % 255);
  f[static_cast<std::size_t>((n % kHeight) * kWidth + n % kWidth)] = 255;
  return f;
}

// Sample pairs in the audio after frame n at fps_num / fps_den.
std::int64_t PairsAfter(std::int64_t n, int fps_num, int fps_den) {
  return std::llround(static_cast<double>(n) * 48000.0 * fps_den / fps_num);
}

// Pair i of the tone: 440 Hz on the left, 660 Hz on the right.
std::array<std::int16_t, 2> Tone(std::int64_t i) {
  const double t = static_cast<double>(i) / 48000.0;
  return {static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 440.0 * t))),
          static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 660.0 * t)))};
}

// Writes frames TestFrame(0..frames-1), each followed by its share of the tone,
// and closes with at most at_most frames kept (their number in kept).
// Returns Close's result, with its message in error.
bool WriteTestVideo(const fs::path& path, Kind kind, int fps_num, int fps_den, int frames,
                    std::string& error, std::int64_t at_most = 1 << 30,
                    std::int64_t* kept = nullptr, const VideoTuning& tuning = {}) {
  VideoWriter writer;
  if (writer.Open(path, kind, fps_num, fps_den, error, tuning) != VideoWriter::Opened::Ok) return false;
  const RgbPalette palette = TestPalette();
  std::vector<std::int16_t> chunk;
  for (int n = 0; n < frames; ++n) {
    const std::vector<std::uint8_t> f = TestFrame(n);
    writer.WriteFrame(std::span<const std::uint8_t, kScreenBytes>(f.data(), kScreenBytes), palette);
    chunk.clear();
    for (std::int64_t i = PairsAfter(n, fps_num, fps_den); i < PairsAfter(n + 1, fps_num, fps_den); ++i) {
      const std::array<std::int16_t, 2> pair = Tone(i);
      chunk.insert(chunk.end(), pair.begin(), pair.end());
    }
    writer.WriteAudio(chunk);
  }
  const bool closed = writer.Close(error, at_most);
  if (kept) *kept = writer.frames_kept();
  return closed;
}

// ---- Reading a file back ----------------------------------------------------

using ReadBack = test::VideoReadBack;
using test::ReadVideo;

// The decoded picture as 8-bit R, G, B, rows top to bottom, through libswscale.
std::vector<std::uint8_t> ToRgb24(const AVFrame& frame) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame.width) * frame.height * 3);
  SwsContext* sws = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                   frame.width, frame.height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr,
                                   nullptr, nullptr);
  std::uint8_t* planes[1] = {rgb.data()};
  const int strides[1] = {frame.width * 3};
  sws_scale(sws, frame.data, frame.linesize, 0, frame.height, planes, strides);
  sws_freeContext(sws);
  return rgb;
}

// The BT.709 limited-range luma of an 8-bit R'G'B' colour.
double Luma709(const std::array<std::uint8_t, 3>& c) {
  return 16.0 + 219.0 * (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255.0;
}

// ---- Files written and read back ---------------------------------------------

struct Case {
  Kind kind;
  int fps_num, fps_den;
  const char* video_codec;
  const char* audio_codec;
  int width, height;
  AVRational sample_aspect;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << (c.kind == Kind::Mp4 ? "mp4" : "mkv") << " at " << c.fps_num << "/" << c.fps_den;
}

class VideoFile : public ::testing::TestWithParam<Case> {};

TEST_P(VideoFile, HoldsTheStreamsFramesAndSoundWritten) {
  const Case c = GetParam();
  constexpr int kFrames = 20;
  TempDir dir;
  const fs::path path = dir.path / (c.kind == Kind::Mp4 ? "show.mp4" : "show.mkv");
  std::string error;
  ASSERT_TRUE(WriteTestVideo(path, c.kind, c.fps_num, c.fps_den, kFrames, error)) << error;

  const RgbPalette palette = TestPalette();
  int frame_index = 0;
  std::int64_t wrong_pixels = 0, wrong_luma = 0, edges = 0, sharp_edges = 0;
  const ReadBack back = ReadVideo(path, [&](const AVFrame& frame) {
    const std::vector<std::uint8_t> indices = TestFrame(frame_index++);
    if (c.kind == Kind::Mkv) {
      // Lossless: every pixel is exactly its palette colour.
      const std::vector<std::uint8_t> rgb = ToRgb24(frame);
      for (std::size_t i = 0; i < indices.size(); ++i)
        wrong_pixels += std::memcmp(&rgb[3 * i], palette[indices[i]].data(), 3) != 0;
      return;
    }
    // Luma samples lie near their source pixel's luma up to the block's edge,
    // but for the ringing of the transform at the sharpest edges: blocks
    // blurred into each other or shifted by a sample would miss at a fifth of
    // all columns.
    ASSERT_EQ(frame.format, AV_PIX_FMT_YUV420P);
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const std::uint8_t index = indices[static_cast<std::size_t>(y / 6 * kWidth + x / 5)];
        const double want = Luma709(palette[index]);
        const int got = frame.data[0][static_cast<std::ptrdiff_t>(y) * frame.linesize[0] + x];
        wrong_luma += std::abs(got - want) > 8.0;
        if (x % 5 == 4 && x + 1 < frame.width) {
          const std::uint8_t right = indices[static_cast<std::size_t>(y / 6 * kWidth + x / 5 + 1)];
          const int got_right = frame.data[0][static_cast<std::ptrdiff_t>(y) * frame.linesize[0] + x + 1];
          // Between blocks of very different luma the step is taken in one sample.
          if (std::abs(Luma709(palette[right]) - want) > 40.0) {
            ++edges;
            sharp_edges += std::abs(got_right - got) > 30;
          }
        }
      }
  });
  ASSERT_TRUE(back.opened);
  EXPECT_EQ(back.video.codec, c.video_codec);
  EXPECT_EQ(back.audio.codec, c.audio_codec);
  EXPECT_EQ(back.video.width, c.width);
  EXPECT_EQ(back.video.height, c.height);
  EXPECT_EQ(av_cmp_q(back.video.sample_aspect, c.sample_aspect), 0)
      << back.video.sample_aspect.num << ":" << back.video.sample_aspect.den;
  EXPECT_EQ(av_cmp_q(back.video.frame_rate, AVRational{c.fps_num, c.fps_den}), 0)
      << back.video.frame_rate.num << "/" << back.video.frame_rate.den;
  ASSERT_EQ(back.frame_pts.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(wrong_pixels, 0);
  if (c.kind == Kind::Mp4) {
    EXPECT_LT(wrong_luma, kFrames * kWidth * kHeight * 30 / 1000);  // 0.1% of the samples
    EXPECT_GT(edges, kFrames * kMp4Height * 10);
    EXPECT_GE(sharp_edges, edges * 999 / 1000);
  }

  // Frame n starts at n frames' time: exactly in the mp4, to Matroska's
  // millisecond otherwise.
  for (int n = 0; n < kFrames; ++n) {
    const double got = static_cast<double>(back.frame_pts[static_cast<std::size_t>(n)]) *
                       av_q2d(back.video.time_base);
    EXPECT_NEAR(got, static_cast<double>(n) * c.fps_den / c.fps_num, c.kind == Kind::Mp4 ? 1e-9 : 5e-4)
        << "frame " << n;
  }

  // The sound: as long as the frames (to an AAC frame of priming and padding);
  // FLAC gives back every sample.
  const std::int64_t pairs = PairsAfter(kFrames, c.fps_num, c.fps_den);
  if (c.kind == Kind::Mkv) {
    ASSERT_EQ(back.audio_pairs, pairs);
    ASSERT_EQ(back.s16.size(), static_cast<std::size_t>(2 * pairs));
    std::int64_t wrong_samples = 0;
    for (std::int64_t i = 0; i < pairs; ++i)
      wrong_samples += back.s16[static_cast<std::size_t>(2 * i)] != Tone(i)[0] ||
                       back.s16[static_cast<std::size_t>(2 * i + 1)] != Tone(i)[1];
    EXPECT_EQ(wrong_samples, 0);
  } else {
    EXPECT_NEAR(static_cast<double>(back.audio_pairs), static_cast<double>(pairs), 1024.0 + 1024.0);
    const double rms = std::sqrt(back.left_square_sum / static_cast<double>(back.audio_pairs));
    EXPECT_NEAR(rms, 8000.0 / 32768.0 / std::sqrt(2.0), 0.02);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, VideoFile,
    ::testing::Values(Case{Kind::Mp4, 70, 1, "h264", "aac", 1600, 1200, {1, 1}},
                      Case{Kind::Mp4, 30000, 1001, "h264", "aac", 1600, 1200, {1, 1}},
                      Case{Kind::Mkv, 70, 1, "ffv1", "flac", 320, 200, {5, 6}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      return std::string(info.param.kind == Kind::Mp4 ? "Mp4" : "Mkv") + "At" +
             std::to_string(info.param.fps_num) + "Over" + std::to_string(info.param.fps_den);
    });

// ---- Names, refusals and failures ------------------------------------------

TEST(VideoWriter, KindFollowsTheExtensionInAnyCase) {
  const struct {
    const char* path;
    std::optional<Kind> kind;
  } cases[] = {
      {"show.mp4", Kind::Mp4},  {"out/Show.MP4", Kind::Mp4}, {"a.b.mkv", Kind::Mkv},
      {"SHOW.Mkv", Kind::Mkv},  {".mkv", Kind::Mkv},         {"show.mp4.tmp", std::nullopt},
      {"mp4", std::nullopt},    {"show.", std::nullopt},     {"dir.mkv/show", std::nullopt},
      {"show.webm", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(VideoWriter::KindForPath(c.path), c.kind) << c.path;
}

TEST(VideoWriter, RefusesAnExistingNameAndLeavesNothingWhenItCannotCreate) {
  TempDir dir;
  std::ofstream(dir.path / "old.mp4") << "keep";
  fs::create_symlink(dir.path / "nowhere.mkv", dir.path / "link.mkv");
  const struct {
    fs::path path;
    VideoWriter::Opened result;
    const char* reason;
  } cases[] = {
      {dir.path / "old.mp4", VideoWriter::Opened::Exists, "exists already"},
      {dir.path / "link.mkv", VideoWriter::Opened::Exists, "exists already"},
      {dir.path / "missing" / "new.mp4", VideoWriter::Opened::Failed, "No such file"},
  };
  for (const auto& c : cases) {
    VideoWriter writer;
    std::string error;
    EXPECT_EQ(writer.Open(c.path, Kind::Mp4, 70, 1, error), c.result) << c.path;
    EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(writer.WriteAudio(std::vector<std::int16_t>(2)));
  }
  EXPECT_EQ(test::ReadBytes(dir.path / "old.mp4").size(), 4u);
  EXPECT_FALSE(fs::exists(dir.path / "nowhere.mkv"));
  EXPECT_FALSE(fs::exists(dir.path / "missing"));

  VideoWriter writer;
  std::string error;
  EXPECT_EQ(writer.Open(dir.path / "rate.mkv", Kind::Mkv, 0, 1, error), VideoWriter::Opened::Failed);
  EXPECT_NE(error.find("frame rate"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir.path / "rate.mkv"));
}

// No random identifier or library version in a header: two runs over the
// same frames and sound give the same file.
TEST(VideoWriter, TheSameFramesGiveTheSameBytes) {
  TempDir dir;
  for (const Kind kind : {Kind::Mp4, Kind::Mkv}) {
    const std::string ext = kind == Kind::Mp4 ? ".mp4" : ".mkv";
    std::string error;
    ASSERT_TRUE(WriteTestVideo(dir.path / ("a" + ext), kind, 10, 1, 12, error)) << error;
    ASSERT_TRUE(WriteTestVideo(dir.path / ("b" + ext), kind, 10, 1, 12, error)) << error;
    EXPECT_EQ(test::ReadBytes(dir.path / ("a" + ext)), test::ReadBytes(dir.path / ("b" + ext))) << ext;
  }
}

// The size and the CRF reach the encoder: at CRF 0 (lossless) every luma
// sample of a 5 x 6 or a 10 x 12 block is exactly its pixel's.
TEST(VideoWriter, TheSizeAndTheCrfReachTheEncoder) {
  struct Size {
    VideoSize size;
    int width, height;
  };
  TempDir dir;
  const RgbPalette palette = TestPalette();
  for (const Size& c : {Size{VideoSize::k1600x1200, 1600, 1200}, Size{VideoSize::k3200x2400, 3200, 2400}}) {
    SCOPED_TRACE(c.width);
    VideoTuning tuning;
    tuning.size = c.size;
    tuning.crf = 0;
    const fs::path path = dir.path / ("lossless" + std::to_string(c.width) + ".mp4");
    std::string error;
    ASSERT_TRUE(WriteTestVideo(path, Kind::Mp4, 10, 1, 3, error, 1 << 30, nullptr, tuning)) << error;
    int frame_index = 0;
    std::int64_t wrong = 0;
    const ReadBack back = ReadVideo(path, [&](const AVFrame& frame) {
      const std::vector<std::uint8_t> indices = TestFrame(frame_index++);
      const int sx = c.width / kWidth, sy = c.height / kHeight;
      for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
          const double want = Luma709(palette[indices[static_cast<std::size_t>(y / sy * kWidth + x / sx)]]);
          wrong += frame.data[0][static_cast<std::ptrdiff_t>(y) * frame.linesize[0] + x] != std::lround(want);
        }
    });
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.video.width, c.width);
    EXPECT_EQ(back.video.height, c.height);
    EXPECT_EQ(back.frame_pts.size(), 3u);
    EXPECT_EQ(wrong, 0);
  }
}

class VideoCutShort : public ::testing::TestWithParam<Kind> {};

// The disk fills half way, or is full from the start, or the caller keeps
// fewer frames than it gave: Close reports a failure once, naming the file,
// and what is left decodes without a complaint to its last frame, which is
// the frames_kept()-th given, in the right colours; no frame at all leaves
// no file.
TEST_P(VideoCutShort, LeavesOnlyWholeFramesAndSaysHowMany) {
  const Kind kind = GetParam();
  // At 10 frames a second a fragment holds a second: 10 frames.
  constexpr int kFrames = 40;
  TempDir dir;
  const std::string ext = kind == Kind::Mp4 ? ".mp4" : ".mkv";
  const fs::path whole = dir.path / ("whole" + ext);
  std::string error;
  ASSERT_TRUE(WriteTestVideo(whole, kind, 10, 1, kFrames, error)) << error;
  const auto whole_size = static_cast<rlim_t>(fs::file_size(whole));

  struct Stop {
    const char* name;
    rlim_t limit;          // bytes a file may have; 0 for none
    std::int64_t at_most;  // frames the caller keeps
    std::int64_t fewest, most;  // frames the file must then hold
  };
  const Stop stops[] = {
      {"half_full", whole_size * 6 / 10, kFrames, 10, kFrames - 1},
      {"full_from_the_start", 300, kFrames, 0, 0},
      {"fewer_kept", 0, 25, kind == Kind::Mkv ? 25 : 10, 25},
  };
  const RgbPalette palette = TestPalette();
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.name);
    const fs::path cut = dir.path / (std::string(stop.name) + ext);
    bool closed = true;
    std::int64_t kept = -1;
    const auto write = [&] { closed = WriteTestVideo(cut, kind, 10, 1, kFrames, error, stop.at_most, &kept); };
    if (stop.limit > 0)
      test::WithFileSizeLimit(stop.limit, write);
    else
      write();
    if (stop.limit > 0) {
      EXPECT_FALSE(closed);
      EXPECT_EQ(error, cut.string() + ": cannot write: " + std::strerror(EFBIG));
    } else {
      EXPECT_TRUE(closed) << error;
    }
    EXPECT_GE(kept, stop.fewest);
    EXPECT_LE(kept, stop.most);
    if (kept == 0) {
      EXPECT_FALSE(fs::exists(cut));
      continue;
    }
    if (stop.limit > 0) {
      EXPECT_LE(fs::file_size(cut), stop.limit);
    }
    int frame_index = 0;
    std::int64_t wrong_pixels = 0;
    const ReadBack back = ReadVideo(cut, [&](const AVFrame& frame) {
      if (kind != Kind::Mkv) return;
      const std::vector<std::uint8_t> indices = TestFrame(frame_index++);
      const std::vector<std::uint8_t> rgb = ToRgb24(frame);
      for (std::size_t i = 0; i < indices.size(); ++i)
        wrong_pixels += std::memcmp(&rgb[3 * i], palette[indices[i]].data(), 3) != 0;
    });
    ASSERT_TRUE(back.opened);
    EXPECT_EQ(back.complaints, std::vector<std::string>{});
    EXPECT_EQ(static_cast<std::int64_t>(back.frame_pts.size()), kept);
    EXPECT_EQ(wrong_pixels, 0);
    // The sound goes on to about the last frame's end, and no further.
    const double sound_s = static_cast<double>(back.audio_pairs) / 48000.0;
    EXPECT_LE(sound_s, static_cast<double>(kept) / 10.0 + 0.1);
    EXPECT_GE(sound_s, static_cast<double>(kept) / 10.0 - 1.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, VideoCutShort, ::testing::Values(Kind::Mp4, Kind::Mkv),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Mp4 ? "Mp4" : "Mkv";
                         });

}  // namespace
}  // namespace intro
