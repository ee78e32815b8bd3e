// A video file read back with the FFmpeg libraries the encoder uses: what its
// streams say of themselves, every packet decoded, and what the libraries
// complained of on the way.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace intro::test {

struct VideoStream {
  std::string codec;
  int width = 0, height = 0;
  AVRational sample_aspect{0, 1};  // Matroska keeps it with the track
  AVRational frame_rate{0, 1};     // avg_frame_rate
  AVRational time_base{0, 1};
};

struct VideoReadBack {
  bool opened = false;
  std::vector<std::string> complaints;  // the libraries' warnings and errors while reading
  VideoStream video, audio;
  std::vector<std::int64_t> frame_pts;  // of each decoded picture, in video.time_base
  std::int64_t audio_pairs = 0;         // decoded sample frames
  std::vector<std::int16_t> s16;        // interleaved, when the decoder gives packed 16-bit
  double left_square_sum = 0;           // of the left channel in [-1, 1], when it gives planar float
};

// Decodes every packet of path's best video and audio streams; on_frame, when
// given, sees each decoded picture in presentation order.
VideoReadBack ReadVideo(const std::filesystem::path& path,
                        const std::function<void(const AVFrame&)>& on_frame = {});

}  // namespace intro::test
