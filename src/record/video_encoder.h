// video_encoder.h -- what a VideoWriter hands its work to: the FFmpeg side of
// the writer (video_encoder.cpp), built as the loadable module intro-video.so
// and, for the tests and benchmarks, linked in directly. Each call means what
// the VideoWriter call of the same name says (video_writer.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/screen.h"
#include "record/video_writer.h"

namespace intro {

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;  // closes as Close does
  virtual VideoWriter::Opened Open(const std::string& path, VideoWriter::Kind kind, int fps_num,
                                   int fps_den, std::string& error, const VideoTuning& tuning) = 0;
  virtual bool WriteFrame(std::span<const std::uint8_t, kScreenBytes> indices,
                          const RgbPalette& palette) = 0;
  virtual bool WriteAudio(std::span<const std::int16_t> interleaved_stereo) = 0;
  virtual bool failed() const = 0;
  virtual std::int64_t frames_on_disk() const = 0;
  virtual bool Close(std::string& error, std::int64_t at_most) = 0;
  virtual std::int64_t frames_kept() const = 0;
};

}  // namespace intro

// The module's entry: a new encoder, which the caller deletes.
extern "C" intro::VideoEncoder* IntroNewVideoEncoder();
