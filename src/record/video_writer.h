// video_writer.h -- the show straight into one video file, encoded while it is
// composed. The only file that knows the FFmpeg libraries is
// video_encoder.cpp, loaded as a module (intro-video.so) when a video is
// first opened.
//   .mp4: H.264 (libx264 High, yuv420p, BT.709 limited range, the settings
//         below, no B-frames) at 1600 x 1200 or 3200 x 2400, every source
//         pixel a hard-edged block 5 x 6 or 10 x 12, and AAC 48 kHz stereo at
//         256 kbit/s; written fragmented (a moov that lists no samples, then
//         a fragment at every key frame or second), so a file cut short plays
//         up to its last whole fragment: nothing written at the end is
//         needed.
//   .mkv: lossless FFV1 (RGB, 0RGB32) at 320 x 200 with sample aspect ratio
//         5:6, and FLAC; every frame decodes to exactly the given colours.
//         Matroska plays without the index the end writes, and every frame
//         ends a cluster; its timestamps are whole milliseconds (frame n at
//         n * 1000 * fps_den / fps_num rounded), the mp4's exact.
// Threads: WriteFrame and WriteAudio copy their data into a bounded queue
// (about 2 MB) and return; the writer's own thread converts, encodes (x264 and
// FFV1 add threads of their own) and muxes, in the order of the calls. The
// caller waits only while the queue is full.
// Errors: the first failure (a write error such as a full disk, an encoder
// error) stops the encoding; later calls return false and do nothing, and
// Close returns the one error message, "PATH: what: reason". The file then
// holds the whole fragments or clusters that reached the disk before the
// failure (and is removed when that is no frame).
// The same frames and sound give the same bytes (no random identifiers or
// library versions in the headers).
#pragma once

#include <cctype>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/screen.h"

namespace intro {

// The mp4's picture: every source pixel a block of 5 x 6 (1600 x 1200) or
// 10 x 12 (3200 x 2400, whose blocks are even both ways, so that 4:2:0 chroma
// never spans two pixels).
enum class VideoSize { k1600x1200, k3200x2400 };

// The mp4's encoder settings unless told otherwise, chosen by measurement
// (bench/video_quality.sh, README): the best quality per byte that still
// encodes the whole show faster than it plays on an ordinary desktop, at the
// lowest CRF that keeps the fidelity of the earlier superfast CRF 16. The
// deblocking filter would smooth the show's hard pixel edges; tune psnr turns
// off the adaptive quantization and psycho-visual options, whose bits buy
// less fidelity on these pictures than a lower CRF does.
inline constexpr int kDefaultCrf = 13;
inline constexpr const char* kDefaultPreset = "faster";
inline constexpr const char* kDefaultTune = "psnr";
inline constexpr const char* kDefaultX264Params = "no-deblock=1:rc-lookahead=10";

// Encoder settings: the size and CRF a user may choose (--video-size, --crf)
// and what only the benchmarks change.
struct VideoTuning {
  VideoSize size = VideoSize::k1600x1200;
  int crf = kDefaultCrf;       // libx264's constant rate factor, 0 (lossless) .. 51
  std::string x264_preset = kDefaultPreset;   // a libx264 preset name
  std::string x264_params = kDefaultX264Params;  // "key=value:..." over the preset
  std::string x264_tune = kDefaultTune;  // a libx264 tune name; empty: none
  int threads = 0;        // encoder threads; 0: the writer's choice for the size
  int ffv1_slices = 12;   // FFV1 slices a frame (4, 6, 9, 12, 16, 24, 30, ...)
  int queue_frames = 32;  // frames the queue holds before the caller waits
  // The mp4's picture with the CRT look (platform/crt_look.h) at its size,
  // instead of hard-edged blocks; an .mkv is always the exact frames.
  bool crt = false;
};

class VideoWriter {
 public:
  enum class Kind { Mp4, Mkv };
  enum class Opened {
    Ok,
    Exists,  // path already names a file (or anything else): never overwritten
    Failed,  // cannot create the file or set up the encoders
  };

  // The names KindForPath takes, for messages.
  static constexpr const char* kNamesTaken =
      "a file ending in .mp4 (H.264 and AAC) or .mkv (lossless FFV1 and FLAC)";
  // The kind for path's extension, ".mp4" or ".mkv" in any case; nullopt for
  // any other name. Inline: the command line reads it in every build.
  static std::optional<Kind> KindForPath(const std::string& path) {
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return std::nullopt;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "mp4") return Kind::Mp4;
    if (ext == "mkv") return Kind::Mkv;
    return std::nullopt;
  }

  VideoWriter();
  ~VideoWriter();  // closes as Close does; an error at that point is lost
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Creates path (never replacing an existing one) and starts the writer's
  // thread. The output frame rate is fps_num / fps_den exactly (70/1, 60/1,
  // 30000/1001), both > 0. On anything but Ok, error holds one line naming
  // path and the reason, and no file is left behind. Silences the FFmpeg
  // libraries' own log for the whole process: errors come only from here.
  Opened Open(const std::string& path, Kind kind, int fps_num, int fps_den, std::string& error,
              const VideoTuning& tuning = {});

  // Appends one frame: 320 x 200 palette indices, rows top to bottom, and the
  // palette they index (8-bit components). The n-th call (from 0) is shown
  // from time n * fps_den / fps_num for one frame. False, writing nothing,
  // when not open or after a failure.
  bool WriteFrame(std::span<const std::uint8_t, kScreenBytes> indices, const RgbPalette& palette);

  // Appends interleaved 16-bit stereo samples at 48 kHz (left, right, ...);
  // an even count. The sound starts at time 0 and runs on by the samples
  // given, independently of the frames: the caller keeps the two in step
  // (after frame n, round(n * 48000 * fps_den / fps_num) sample pairs). False,
  // writing nothing, when not open or after a failure; an odd count is a
  // failure like a write error (it stops the run, Close reports it).
  bool WriteAudio(std::span<const std::int16_t> interleaved_stereo);

  // True once a failure has stopped the encoding (the message waits for Close).
  bool failed() const;

  // Frames that are certainly whole in the file already (a lower bound that
  // grows as fragments or clusters reach the disk).
  std::int64_t frames_on_disk() const;

  // Encodes what is queued, flushes the encoders, writes the file's end and
  // closes it; waits for the writer's thread. The file holds at most at_most
  // frames (those given first) and their sound. False, with the first error
  // of the whole run in error, if anything failed since Open. A file that
  // failed, or that had frames past at_most on disk already, is cut back to
  // its last whole fragment (mp4) or cluster (mkv) within them: whatever the
  // stop, the file decodes without an error to its last frame, and holds
  // frames_kept() of them; with none it is removed. A second Close does
  // nothing and returns true.
  bool Close(std::string& error,
             std::int64_t at_most = std::numeric_limits<std::int64_t>::max());

  // After Close: the frames the file holds, from the first given.
  std::int64_t frames_kept() const { return kept_; }

 private:
  std::unique_ptr<class VideoEncoder> impl_;  // linked in, or from intro-video.so
  std::int64_t kept_ = 0;
};

}  // namespace intro
