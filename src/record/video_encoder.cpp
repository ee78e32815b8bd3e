// video_encoder.cpp -- the video writer's work, and the only file that
// includes the FFmpeg headers. Built into its own loadable module
// (intro-video.so), which the program loads only to make a video, so that a
// show or a PNG recording never loads the FFmpeg libraries and all they bring.
// The caller's thread only copies into the queue; the writer's thread
// converts the indexed frames, drives the encoders and the muxer, and owns
// every FFmpeg object between Open and Close.
#include "record/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "base/timing.h"
#include "platform/crt_look.h"


namespace intro {
namespace {
using Kind = VideoWriter::Kind;
using Opened = VideoWriter::Opened;

// The mkv's pixels are shown 5 wide and 6 high (4:3); the mp4 is scaled by
// whole blocks, 5 x 6 (1600 x 1200) or 10 x 12 (3200 x 2400).
constexpr int kScaleX = 5;
constexpr int kScaleY = 6;
constexpr int kThreads1600 = 6;  // x264's threads at most, by size
constexpr int kThreads3200 = 4;
constexpr int kChannels = 2;
constexpr std::int64_t kAacBitRate = 256000;
constexpr int kIoBufferBytes = 1 << 18;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// ---- The file under the muxer --------------------------------------------

// The muxer's bytes go to fd at the muxer's position (it seeks back to patch
// headers). After the first failed write nothing more is written, so the file
// is always a prefix of the stream the muxer produced, plus patches made
// before the failure.
// The muxer marks where each fragment (mp4) or cluster (mkv) starts: the
// bytes before such a point are whole units, so the file cut there plays to
// its last frame.
struct FileSink {
  int fd = -1;
  std::int64_t pos = 0;   // where the next write goes
  std::int64_t size = 0;  // the furthest byte written + 1
  int error_number = 0;   // errno of the first failed write; 0 while none
  std::vector<std::int64_t> boundaries;  // where units start, written whole before
  int fps_num = 1, fps_den = 1;
  std::atomic<std::int64_t> frames_whole{0};  // frames certainly before the last boundary

  // A second of frames: the most that the interleaving of the two streams
  // can hold back from the file.
  std::int64_t Second() const { return av_rescale(1, fps_num, fps_den); }
  void Boundary(std::int64_t frames_before) {
    boundaries.push_back(pos);
    frames_whole.store(std::max<std::int64_t>(0, frames_before - Second()), std::memory_order_release);
  }
};

int SinkWrite(void* opaque, std::uint8_t* data, int bytes);

int SinkWriteMarked(void* opaque, std::uint8_t* data, int bytes, AVIODataMarkerType type,
                    std::int64_t time) {
  auto& sink = *static_cast<FileSink*>(opaque);
  const bool starts_unit = type == AVIO_DATA_MARKER_SYNC_POINT ||
                           type == AVIO_DATA_MARKER_BOUNDARY_POINT ||
                           type == AVIO_DATA_MARKER_TRAILER;
  // The mp4's fragments are marked with the time they start at.
  if (starts_unit && sink.error_number == 0 && sink.pos == sink.size)
    sink.Boundary(time == AV_NOPTS_VALUE ? 0 : av_rescale(time, sink.fps_num, std::int64_t{sink.fps_den} * 1000000));
  return SinkWrite(opaque, data, bytes);
}

int SinkWrite(void* opaque, std::uint8_t* data, int bytes) {
  auto& sink = *static_cast<FileSink*>(opaque);
  if (sink.error_number != 0) return AVERROR(sink.error_number);
  int left = bytes;
  while (left > 0) {
    const ssize_t n = ::pwrite(sink.fd, data, static_cast<std::size_t>(left), sink.pos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink.error_number = n < 0 ? errno : ENOSPC;
      return AVERROR(sink.error_number);
    }
    data += n;
    left -= static_cast<int>(n);
    sink.pos += n;
    sink.size = std::max(sink.size, sink.pos);
  }
  return bytes;
}

std::int64_t SinkSeek(void* opaque, std::int64_t offset, int whence) {
  auto& sink = *static_cast<FileSink*>(opaque);
  std::int64_t to = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return sink.size;
    case SEEK_SET: to = offset; break;
    case SEEK_CUR: to = sink.pos + offset; break;
    case SEEK_END: to = sink.size + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (to < 0) return AVERROR(EINVAL);
  sink.pos = to;
  return to;
}

// ---- Indexed frames into the encoders' pictures ----------------------------

struct YuvPalette {
  std::array<std::uint8_t, 256> y, u, v;
};

std::uint8_t RoundToByte(double x) {  // x >= 0; halves away from zero
  return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::floor(x + 0.5)), 0, 255));
}

// BT.709 Y'CbCr in limited range (Y' 16..235, Cb and Cr 16..240) of each entry,
// the R'G'B' values taken as they are (gamma-encoded, 0..255).
YuvPalette ToYuv(const RgbPalette& palette) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
  YuvPalette out{};
  for (int i = 0; i < 256; ++i) {
    const double r = palette[i][0] / 255.0, g = palette[i][1] / 255.0, b = palette[i][2] / 255.0;
    const double y = kr * r + kg * g + kb * b;
    out.y[i] = RoundToByte(16.0 + 219.0 * y);
    out.u[i] = RoundToByte(128.0 + 224.0 * (b - y) / (2.0 * (1.0 - kb)));
    out.v[i] = RoundToByte(128.0 + 224.0 * (r - y) / (2.0 * (1.0 - kr)));
  }
  return out;
}

// Fills a yuv420p picture of kWidth * sx by kHeight * sy (sx, sy even or 5, 6):
// luma has every source pixel as an sx x sy block of one value. A chroma
// sample covers luma columns 2c and 2c + 1, which lie in source columns
// 2c / sx and (2c + 1) / sx: one pixel, or (sx odd) two whose values it
// averages (rounding up); sy is even, so no chroma sample spans two source
// rows.
void ScaleToYuv420(std::span<const std::uint8_t, kScreenBytes> indices, const YuvPalette& yuv,
                   int sx, int sy, AVFrame& frame) {
  const int width = kWidth * sx;
  const int chroma_rows = sy / 2;
  for (int row = 0; row < kHeight; ++row) {
    const std::uint8_t* src = indices.data() + row * kWidth;
    std::uint8_t* luma = frame.data[0] + static_cast<std::ptrdiff_t>(row) * sy * frame.linesize[0];
    for (int x = 0; x < kWidth; ++x) std::memset(luma + x * sx, yuv.y[src[x]], static_cast<std::size_t>(sx));
    for (int k = 1; k < sy; ++k)
      std::memcpy(luma + static_cast<std::ptrdiff_t>(k) * frame.linesize[0], luma, static_cast<std::size_t>(width));

    std::uint8_t* cb = frame.data[1] + static_cast<std::ptrdiff_t>(row) * chroma_rows * frame.linesize[1];
    std::uint8_t* cr = frame.data[2] + static_cast<std::ptrdiff_t>(row) * chroma_rows * frame.linesize[2];
    for (int c = 0; c < width / 2; ++c) {
      const std::uint8_t a = src[2 * c / sx], b = src[(2 * c + 1) / sx];
      cb[c] = static_cast<std::uint8_t>((yuv.u[a] + yuv.u[b] + 1) / 2);
      cr[c] = static_cast<std::uint8_t>((yuv.v[a] + yuv.v[b] + 1) / 2);
    }
    for (int k = 1; k < chroma_rows; ++k) {
      std::memcpy(cb + static_cast<std::ptrdiff_t>(k) * frame.linesize[1], cb, static_cast<std::size_t>(width / 2));
      std::memcpy(cr + static_cast<std::ptrdiff_t>(k) * frame.linesize[2], cr, static_cast<std::size_t>(width / 2));
    }
  }
}

// Fills a 320 x 200 0RGB32 picture: one native-endian 32-bit word a pixel,
// 0x00RRGGBB.
void ToRgb32(std::span<const std::uint8_t, kScreenBytes> indices, const RgbPalette& palette,
             AVFrame& frame) {
  std::array<std::uint32_t, 256> words{};
  for (int i = 0; i < 256; ++i)
    words[i] = (std::uint32_t{palette[i][0]} << 16) | (std::uint32_t{palette[i][1]} << 8) |
               std::uint32_t{palette[i][2]};
  for (int row = 0; row < kHeight; ++row) {
    const std::uint8_t* src = indices.data() + row * kWidth;
    std::uint8_t* dst = frame.data[0] + static_cast<std::ptrdiff_t>(row) * frame.linesize[0];
    for (int x = 0; x < kWidth; ++x) std::memcpy(dst + 4 * x, &words[src[x]], 4);
  }
}

// ---- The queue between the caller and the writer's thread ------------------

struct Picture {
  std::array<std::uint8_t, kScreenBytes> indices;
  RgbPalette palette;
};

struct Item {
  std::unique_ptr<Picture> picture;   // a frame, or null for
  std::vector<std::int16_t> samples;  // interleaved stereo
  std::size_t Bytes() const {
    return (picture ? sizeof(Picture) : 0) + samples.size() * sizeof(std::int16_t);
  }
};

struct Encoder {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  const char* what = "";  // "video" or "audio", for messages
};

}  // namespace

struct EncoderImpl {
  std::string path;
  Kind kind = Kind::Mp4;
  VideoTuning tuning;
  int scale_x = kScaleX, scale_y = kScaleY;  // the mp4's block

  // Shared between the caller and the writer's thread, under mutex.
  std::mutex mutex;
  std::condition_variable has_item, has_room;
  std::deque<Item> queue;
  std::vector<std::unique_ptr<Picture>> spare;  // pictures to reuse
  std::size_t queued_bytes = 0;
  std::size_t capacity_bytes = 0;
  bool closing = false;
  std::int64_t requested_limit = std::numeric_limits<std::int64_t>::max();  // Close's
  std::string error;  // the first failure's message
  std::atomic<bool> failed{false};

  // The writer's thread's own, between Open and the end of Run.
  FileSink sink;
  AVFormatContext* format = nullptr;
  Encoder video, audio;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  int sound_capacity = 0;  // sample pairs in a whole audio frame
  AVPacket* packet = nullptr;
  bool header_written = false;
  std::int64_t limit = std::numeric_limits<std::int64_t>::max();  // frames the file may hold
  bool dropping = false;               // a frame past limit came: the rest is dropped
  std::vector<std::int64_t> pairs_at_frame;  // sample pairs given before each frame
  std::int64_t pairs_in = 0;           // sample pairs given
  std::int64_t audio_limit = std::numeric_limits<std::int64_t>::max();  // in samples, while dropping
  std::int64_t video_muxed = 0;        // video packets handed to the muxer
  std::int64_t frames = 0;             // video frames sent, the next one's pts
  std::int64_t samples_sent = 0;       // sample pairs sent, the next frame's pts
  std::vector<std::int16_t> pending;   // interleaved samples not yet a whole encoder frame
  std::thread thread;
  std::atomic<std::int64_t> kept{0};   // frames the file holds, once closed
  // The mp4 with the CRT look: the model's picture at the mp4's size, then
  // to BT.709 limited-range 4:2:0 by libswscale.
  CrtLayout crt_layout;
  CrtScratch crt_scratch;
  std::vector<std::uint32_t> crt_pixels;
  SwsContext* to_yuv = nullptr;

  ~EncoderImpl() { Release(); }

  void Fail(const std::string& message) {
    std::lock_guard lock(mutex);
    if (error.empty()) error = path + ": " + message;
    failed.store(true, std::memory_order_release);
    has_room.notify_all();
  }
  // A muxer call's failure: the file's own errno when a write failed.
  void FailWrite(int code) {
    Fail("cannot write: " + (sink.error_number ? std::string(std::strerror(sink.error_number))
                                                 : AvError(code)));
  }

  bool Setup(int fps_num, int fps_den, std::string& message);
  bool AddVideo(AVRational fps, std::string& message);
  bool AddAudio(std::string& message);
  void Release();

  void Run();
  void EncodePicture(const Picture& p);
  bool CrtToYuv420(const Picture& p);
  void EncodeSamples(std::span<const std::int16_t> samples);
  bool SendSound(int pairs);
  bool Send(Encoder& encoder, const AVFrame* frame);
  void Finish();
  std::int64_t CutToWholeUnits();
};

void EncoderImpl::Release() {
  if (format) {
    if (format->pb) {
      av_freep(&format->pb->buffer);
      avio_context_free(&format->pb);
    }
    avformat_free_context(format);
    format = nullptr;
  }
  avcodec_free_context(&video.codec);
  avcodec_free_context(&audio.codec);
  av_frame_free(&picture);
  av_frame_free(&sound);
  av_packet_free(&packet);
  sws_freeContext(to_yuv);
  to_yuv = nullptr;
  if (sink.fd >= 0) ::close(sink.fd);
  sink.fd = -1;
}

bool EncoderImpl::AddVideo(AVRational fps, std::string& message) {
  const bool mp4 = kind == Kind::Mp4;
  const char* name = mp4 ? "libx264" : "ffv1";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) {
    message = std::string("the FFmpeg libraries have no ") + name + " encoder";
    return false;
  }
  AVCodecContext* c = video.codec = avcodec_alloc_context3(codec);
  if (!c) return false;
  video.what = "video";
  c->time_base = av_inv_q(fps);
  c->framerate = fps;
  c->thread_count = tuning.threads;
  AVDictionary* options = nullptr;
  if (mp4) {
    if (tuning.size == VideoSize::k3200x2400) {
      scale_x = 10;
      scale_y = 12;
    }
    c->width = kWidth * scale_x;
    c->height = kHeight * scale_y;
    // x264's own choice (1.5 frame threads a core) holds a picture in every
    // thread: 0.6 GB at 1600 x 1200 on 16 cores, and no faster than this.
    if (c->thread_count <= 0)
      c->thread_count = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                   tuning.size == VideoSize::k3200x2400 ? kThreads3200 : kThreads1600);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->sample_aspect_ratio = AVRational{1, 1};
    c->color_range = AVCOL_RANGE_MPEG;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
    c->colorspace = AVCOL_SPC_BT709;
    c->chroma_sample_location = AVCHROMA_LOC_CENTER;  // the averaged pairs sit between columns
    c->gop_size = std::max(1, static_cast<int>(av_rescale(2, fps.num, fps.den)));  // 2 s
    av_dict_set(&options, "preset", tuning.x264_preset.c_str(), 0);
    if (!tuning.x264_tune.empty()) av_dict_set(&options, "tune", tuning.x264_tune.c_str(), 0);
    av_dict_set_int(&options, "crf", std::clamp(tuning.crf, 0, 51), 0);
    // CRF 0 is lossless, which the High profile cannot hold.
    av_dict_set(&options, "profile", tuning.crf == 0 ? "high444" : "high", 0);
    // Without B-frames every frame is decoded in the order it is shown.
    c->max_b_frames = 0;
    if (!tuning.x264_params.empty()) av_dict_set(&options, "x264-params", tuning.x264_params.c_str(), 0);
  } else {
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = AV_PIX_FMT_0RGB32;
    c->sample_aspect_ratio = AVRational{kScaleX, kScaleY};
    c->thread_type = FF_THREAD_SLICE;
    c->gop_size = 1;  // every frame stands alone: a cut file loses nothing before its last frame
    av_dict_set(&options, "level", "3", 0);
    av_dict_set_int(&options, "slices", tuning.ffv1_slices, 0);
    av_dict_set(&options, "slicecrc", "1", 0);
  }
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(c, codec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    message = std::string("cannot open the ") + name + " encoder: " + AvError(opened);
    return false;
  }
  video.stream = avformat_new_stream(format, nullptr);
  if (!video.stream) return false;
  video.stream->time_base = c->time_base;
  video.stream->avg_frame_rate = fps;
  video.stream->r_frame_rate = fps;
  video.stream->sample_aspect_ratio = c->sample_aspect_ratio;
  if (avcodec_parameters_from_context(video.stream->codecpar, c) < 0) return false;

  picture = av_frame_alloc();
  if (!picture) return false;
  picture->format = c->pix_fmt;
  picture->width = c->width;
  picture->height = c->height;
  if (av_frame_get_buffer(picture, 0) < 0) return false;
  if (mp4) {
    picture->color_range = c->color_range;
    picture->color_primaries = c->color_primaries;
    picture->color_trc = c->color_trc;
    picture->colorspace = c->colorspace;
    picture->chroma_location = c->chroma_sample_location;
  }
  picture->sample_aspect_ratio = c->sample_aspect_ratio;
  return true;
}

bool EncoderImpl::AddAudio(std::string& message) {
  const bool mp4 = kind == Kind::Mp4;
  const char* name = mp4 ? "aac" : "flac";
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (!codec) {
    message = std::string("the FFmpeg libraries have no ") + name + " encoder";
    return false;
  }
  AVCodecContext* c = audio.codec = avcodec_alloc_context3(codec);
  if (!c) return false;
  audio.what = "audio";
  c->sample_rate = kAudioRate;
  c->time_base = AVRational{1, kAudioRate};
  c->sample_fmt = mp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&c->ch_layout, kChannels);
  if (mp4) c->bit_rate = kAacBitRate;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(c, codec, nullptr);
  if (opened < 0) {
    message = std::string("cannot open the ") + name + " encoder: " + AvError(opened);
    return false;
  }
  audio.stream = avformat_new_stream(format, nullptr);
  if (!audio.stream) return false;
  audio.stream->time_base = c->time_base;
  if (avcodec_parameters_from_context(audio.stream->codecpar, c) < 0) return false;

  sound = av_frame_alloc();
  if (!sound) return false;
  sound->format = c->sample_fmt;
  sound->sample_rate = c->sample_rate;
  // A whole encoder frame (both encoders here have a fixed size).
  sound_capacity = c->frame_size > 0 ? c->frame_size : 4096;
  sound->nb_samples = sound_capacity;
  if (av_channel_layout_copy(&sound->ch_layout, &c->ch_layout) < 0) return false;
  return av_frame_get_buffer(sound, 0) >= 0;
}

bool EncoderImpl::Setup(int fps_num, int fps_den, std::string& message) {
  AVRational fps{};
  av_reduce(&fps.num, &fps.den, fps_num, fps_den, INT32_MAX);
  const char* muxer = kind == Kind::Mp4 ? "mp4" : "matroska";
  if (avformat_alloc_output_context2(&format, nullptr, muxer, path.c_str()) < 0 || !format) {
    message = std::string("the FFmpeg libraries have no ") + muxer + " muxer";
    return false;
  }
  if (!AddVideo(fps, message) || !AddAudio(message)) {
    if (message.empty()) message = "cannot set up the encoders: out of memory";
    return false;
  }
  packet = av_packet_alloc();
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  format->pb = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, &sink, nullptr, SinkWrite,
                                           SinkSeek)
                      : nullptr;
  if (!packet || !format->pb) {
    if (!format->pb) av_free(buffer);
    message = "cannot set up the muxer: out of memory";
    return false;
  }
  format->pb->write_data_type = SinkWriteMarked;
  // No random identifiers or library versions in the headers: the same
  // frames and sound give the same bytes.
  format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;

  AVDictionary* options = nullptr;
  if (kind == Kind::Mp4) {
    // A fragment at every key frame and at least every second, after a moov
    // that lists no samples: the file plays without anything written at its
    // end. The moov waits for the first fragment, so that its edit list can
    // start the audio's first sample, after AAC's priming, at time 0.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof+delay_moov", 0);
    av_dict_set(&options, "frag_duration", "1000000", 0);
  } else {
    av_dict_set(&options, "cluster_time_limit", "1000", 0);  // ms
  }
  const int written = avformat_write_header(format, &options);
  av_dict_free(&options);
  if (written < 0) {
    message = "cannot write: " +
              (sink.error_number ? std::string(std::strerror(sink.error_number)) : AvError(written));
    return false;
  }
  header_written = true;
  return true;
}

// Sends frame (null: the end) and muxes every packet the encoder has ready.
bool EncoderImpl::Send(Encoder& encoder, const AVFrame* frame) {
  int r = avcodec_send_frame(encoder.codec, frame);
  if (r < 0) {
    Fail(std::string("cannot encode the ") + encoder.what + ": " + AvError(r));
    return false;
  }
  for (;;) {
    r = avcodec_receive_packet(encoder.codec, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) {
      Fail(std::string("cannot encode the ") + encoder.what + ": " + AvError(r));
      return false;
    }
    // After a close that keeps fewer frames than were given, what the
    // encoders still hold past them is dropped.
    const bool is_video = &encoder == &video;
    if (is_video ? packet->pts >= limit
                 : dropping && packet->pts >= audio_limit) {
      av_packet_unref(packet);
      continue;
    }
    if (is_video) ++video_muxed;
    if (packet->duration == 0 && is_video) packet->duration = 1;
    av_packet_rescale_ts(packet, encoder.codec->time_base, encoder.stream->time_base);
    packet->stream_index = encoder.stream->index;
    r = av_interleaved_write_frame(format, packet);  // takes the packet's data
    if (r < 0) {
      FailWrite(r);
      return false;
    }
    // Matroska marks no clusters: each video frame ends one, so that the file
    // can be cut after any of them.
    if (is_video && kind == Kind::Mkv) {
      r = av_write_frame(format, nullptr);
      if (r >= 0) avio_flush(format->pb);
      if (r < 0 || sink.error_number != 0) {
        FailWrite(r < 0 ? r : AVERROR(sink.error_number));
        return false;
      }
      if (sink.pos == sink.size) sink.Boundary(video_muxed);
    }
  }
}

void EncoderImpl::EncodePicture(const Picture& p) {
  if (const int r = av_frame_make_writable(picture); r < 0) {
    Fail("cannot encode the video: " + AvError(r));
    return;
  }
  if (kind == Kind::Mp4 && tuning.crt) {
    if (!CrtToYuv420(p)) return;
  } else if (kind == Kind::Mp4)
    ScaleToYuv420(p.indices, ToYuv(p.palette), scale_x, scale_y, *picture);
  else
    ToRgb32(p.indices, p.palette, *picture);
  picture->pts = frames++;
  Send(video, picture);
}

bool EncoderImpl::CrtToYuv420(const Picture& p) {
  const int w = picture->width, h = picture->height;
  if (!to_yuv) {
    // The model's 0x00RRGGBB words are B, G, R, 0 in memory on this
    // little-endian machine: BGR0.
    to_yuv = sws_getContext(w, h, AV_PIX_FMT_BGR0, w, h, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
    if (!to_yuv) {
      Fail("cannot encode the video: no conversion to yuv420p");
      return false;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    crt_layout = MakeCrtPicture(w, h);
    crt_pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  }
  std::array<std::uint32_t, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = std::uint32_t{p.palette[i][0]} << 16 | std::uint32_t{p.palette[i][1]} << 8 | p.palette[i][2];
  if (!CrtFrame(crt_layout, p.indices, palette, crt_pixels, w, crt_scratch)) {
    Fail("cannot encode the video: the picture does not fit");
    return false;
  }
  const auto* rows = reinterpret_cast<const std::uint8_t*>(crt_pixels.data());
  const int stride = 4 * w;
  sws_scale(to_yuv, &rows, &stride, 0, h, picture->data, picture->linesize);
  return true;
}

// Encodes pairs sample pairs from the front of pending.
bool EncoderImpl::SendSound(int pairs) {
  sound->nb_samples = sound_capacity;  // what a copy made writable must hold
  if (const int r = av_frame_make_writable(sound); r < 0) {
    Fail("cannot encode the audio: " + AvError(r));
    return false;
  }
  sound->nb_samples = pairs;
  const std::int16_t* in = pending.data();
  if (sound->format == AV_SAMPLE_FMT_FLTP) {
    auto* left = reinterpret_cast<float*>(sound->data[0]);
    auto* right = reinterpret_cast<float*>(sound->data[1]);
    for (int i = 0; i < pairs; ++i) {
      left[i] = static_cast<float>(in[2 * i]) / 32768.0f;
      right[i] = static_cast<float>(in[2 * i + 1]) / 32768.0f;
    }
  } else {
    std::memcpy(sound->data[0], in, static_cast<std::size_t>(pairs) * kChannels * sizeof(std::int16_t));
  }
  sound->pts = samples_sent;
  samples_sent += pairs;
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pairs) * kChannels);
  return Send(audio, sound);
}

void EncoderImpl::EncodeSamples(std::span<const std::int16_t> samples) {
  pending.insert(pending.end(), samples.begin(), samples.end());
  while (static_cast<int>(pending.size()) >= sound_capacity * kChannels && !failed.load())
    if (!SendSound(sound_capacity)) return;
}

void EncoderImpl::Finish() {
  {
    std::lock_guard lock(mutex);
    limit = requested_limit;
  }
  if (!dropping && static_cast<std::int64_t>(pairs_at_frame.size()) > limit) {
    dropping = true;
    audio_limit = pairs_at_frame[static_cast<std::size_t>(limit)];
  }
  if (!failed.load() && !dropping) {
    // The last, shorter audio frame: both encoders accept one; were it refused
    // it would be padded with silence by a full frame instead.
    const int left = static_cast<int>(pending.size()) / kChannels;
    if (left > 0) {
      if (audio.codec->codec->capabilities &
          (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
        SendSound(left);
      } else {
        pending.resize(static_cast<std::size_t>(sound_capacity) * kChannels, 0);
        SendSound(sound_capacity);
      }
    }
  }
  if (!failed.load()) Send(video, nullptr);
  if (!failed.load()) Send(audio, nullptr);
  // A whole file ends with its trailer (which also flushes the muxer's
  // queue). One that failed, or that already holds frames past the limit, is
  // cut back to its last whole fragment or cluster instead: everything in it
  // then decodes, and the trailer would only point past the end.
  const bool whole = !failed.load() && video_muxed <= limit;
  if (whole && header_written) {
    const int r = av_write_trailer(format);
    if (r < 0) FailWrite(r);
  }
  if (failed.load() || !whole) {
    kept.store(header_written ? CutToWholeUnits() : 0);
  } else {
    kept.store(video_muxed);
  }
  if (sink.fd >= 0) {
    const int closed = ::close(sink.fd);
    sink.fd = -1;
    if (closed != 0 && !failed.load()) Fail(std::string("cannot close: ") + std::strerror(errno));
  }
  // A file that holds no frame is no video.
  if (kept.load() == 0) ::unlink(path.c_str());
}

// Reads back what is on disk, cuts it at the last unit boundary that holds no
// more than limit frames, every one of them whole, and returns their number.
std::int64_t EncoderImpl::CutToWholeUnits() {
  std::vector<std::pair<std::int64_t, std::int64_t>> video_packets;  // position, end
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) >= 0) {
    if (avformat_find_stream_info(input, nullptr) >= 0) {
      const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
      AVPacket* p = av_packet_alloc();
      while (p && stream >= 0 && av_read_frame(input, p) >= 0) {
        if (p->stream_index == stream && p->pos >= 0 && !(p->flags & AV_PKT_FLAG_CORRUPT))
          video_packets.emplace_back(p->pos, p->pos + p->size);
        av_packet_unref(p);
      }
      av_packet_free(&p);
    }
    avformat_close_input(&input);
  }
  std::int64_t best_at = 0, best_frames = 0;
  for (const std::int64_t at : sink.boundaries) {
    if (at > sink.size) break;
    std::int64_t frames_before = 0;
    bool split = false;  // a packet runs across the boundary: not one after all
    for (const auto& [from, to] : video_packets) {
      if (to <= at) ++frames_before;
      else if (from < at) split = true;
    }
    if (split || frames_before > limit) continue;
    if (frames_before >= best_frames) {
      best_at = at;
      best_frames = frames_before;
    }
  }
  if (best_frames == 0) return 0;
  if (::ftruncate(sink.fd, best_at) != 0) {
    if (!failed.load()) Fail(std::string("cannot cut to its last whole frame: ") + std::strerror(errno));
    return 0;
  }
  sink.size = best_at;
  return best_frames;
}

void EncoderImpl::Run() {
  for (;;) {
    Item item;
    {
      std::unique_lock lock(mutex);
      has_item.wait(lock, [&] { return !queue.empty() || closing; });
      if (queue.empty()) break;
      item = std::move(queue.front());
      queue.pop_front();
      queued_bytes -= item.Bytes();
      limit = requested_limit;
      has_room.notify_one();
    }
    if (item.picture) {
      if (!dropping && static_cast<std::int64_t>(pairs_at_frame.size()) >= limit) {
        dropping = true;
        audio_limit = pairs_at_frame.size() > static_cast<std::size_t>(limit)
                          ? pairs_at_frame[static_cast<std::size_t>(limit)]
                          : pairs_in;
      }
      if (!dropping) pairs_at_frame.push_back(pairs_in);
    } else if (!dropping) {
      pairs_in += static_cast<std::int64_t>(item.samples.size() / kChannels);
    }
    if (!failed.load(std::memory_order_acquire) && !dropping) {
      if (item.picture)
        EncodePicture(*item.picture);
      else
        EncodeSamples(item.samples);
    }
    if (item.picture) {
      std::lock_guard lock(mutex);
      spare.push_back(std::move(item.picture));
    }
  }
  Finish();
}

// ---- The caller's side ------------------------------------------------------

// The encoder behind a VideoWriter.
class FfmpegVideoEncoder final : public VideoEncoder {
 public:
  ~FfmpegVideoEncoder() override {
    std::string ignored;
    Close(ignored, std::numeric_limits<std::int64_t>::max());
  }
  VideoWriter::Opened Open(const std::string& path, Kind kind, int fps_num, int fps_den,
                           std::string& error, const VideoTuning& tuning) override;
  bool WriteFrame(std::span<const std::uint8_t, kScreenBytes> indices,
                  const RgbPalette& palette) override;
  bool WriteAudio(std::span<const std::int16_t> interleaved_stereo) override;
  bool failed() const override;
  std::int64_t frames_on_disk() const override;
  bool Close(std::string& error, std::int64_t at_most) override;
  std::int64_t frames_kept() const override { return kept_; }

 private:
  std::unique_ptr<EncoderImpl> impl_;
  std::int64_t kept_ = 0;
};

VideoWriter::Opened FfmpegVideoEncoder::Open(const std::string& path, Kind kind, int fps_num, int fps_den,
                                      std::string& error, const VideoTuning& tuning) {
  std::string ignored;
  Close(ignored, std::numeric_limits<std::int64_t>::max());
  kept_ = 0;
  if (fps_num <= 0 || fps_den <= 0) {
    error = path + ": the frame rate " + std::to_string(fps_num) + "/" + std::to_string(fps_den) +
            " is not positive";
    return Opened::Failed;
  }
  // The libraries' own messages (x264's statistics, a muxer's complaint about
  // a failed write) would repeat or garble the one line Close returns.
  av_log_set_level(AV_LOG_QUIET);
  auto impl = std::make_unique<EncoderImpl>();
  impl->path = path;
  impl->kind = kind;
  impl->tuning = tuning;
  impl->sink.fps_num = fps_num;
  impl->sink.fps_den = fps_den;
  impl->capacity_bytes = static_cast<std::size_t>(std::max(1, tuning.queue_frames)) * sizeof(Picture);

  // O_EXCL: an existing name, even a dangling link, is never written through.
  impl->sink.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (impl->sink.fd < 0) {
    const int e = errno;
    if (e == EEXIST) {
      error = path + ": exists already; a video is never overwritten";
      return Opened::Exists;
    }
    error = path + ": cannot create: " + std::strerror(e);
    return Opened::Failed;
  }
  std::string message;
  if (!impl->Setup(fps_num, fps_den, message)) {
    error = path + ": " + message;
    impl->Release();
    ::unlink(path.c_str());  // the file is ours: it was created above
    return Opened::Failed;
  }
  EncoderImpl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->Run(); });
  impl_ = std::move(impl);
  return Opened::Ok;
}

bool FfmpegVideoEncoder::WriteFrame(std::span<const std::uint8_t, kScreenBytes> indices,
                             const RgbPalette& palette) {
  if (!impl_ || impl_->failed.load(std::memory_order_acquire)) return false;
  EncoderImpl& s = *impl_;
  std::unique_lock lock(s.mutex);
  s.has_room.wait(lock, [&] {
    return s.queued_bytes + sizeof(Picture) <= s.capacity_bytes || s.queue.empty() || s.failed.load();
  });
  if (s.failed.load()) return false;
  Item item;
  if (!s.spare.empty()) {
    item.picture = std::move(s.spare.back());
    s.spare.pop_back();
  }
  lock.unlock();  // the copy needs no lock: the picture is nobody else's
  if (!item.picture) item.picture = std::make_unique<Picture>();
  std::copy(indices.begin(), indices.end(), item.picture->indices.begin());
  item.picture->palette = palette;
  lock.lock();
  s.queued_bytes += item.Bytes();
  s.queue.push_back(std::move(item));
  s.has_item.notify_one();
  return true;
}

bool FfmpegVideoEncoder::WriteAudio(std::span<const std::int16_t> interleaved_stereo) {
  if (!impl_ || impl_->failed.load(std::memory_order_acquire)) return false;
  EncoderImpl& s = *impl_;
  if (interleaved_stereo.size() % kChannels != 0) {
    s.Fail("cannot encode the audio: " + std::to_string(interleaved_stereo.size()) +
           " samples are not whole stereo pairs");
    return false;
  }
  if (interleaved_stereo.empty()) return true;
  Item item;
  item.samples.assign(interleaved_stereo.begin(), interleaved_stereo.end());
  std::unique_lock lock(s.mutex);
  s.has_room.wait(lock, [&] {
    return s.queued_bytes + item.Bytes() <= s.capacity_bytes || s.queue.empty() || s.failed.load();
  });
  if (s.failed.load()) return false;
  s.queued_bytes += item.Bytes();
  s.queue.push_back(std::move(item));
  s.has_item.notify_one();
  return true;
}

bool FfmpegVideoEncoder::failed() const { return impl_ && impl_->failed.load(std::memory_order_acquire); }

std::int64_t FfmpegVideoEncoder::frames_on_disk() const {
  return impl_ ? impl_->sink.frames_whole.load(std::memory_order_acquire) : kept_;
}

bool FfmpegVideoEncoder::Close(std::string& error, std::int64_t at_most) {
  if (!impl_) return true;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->requested_limit = std::max<std::int64_t>(0, at_most);
    impl_->closing = true;
    impl_->has_item.notify_one();
  }
  impl_->thread.join();
  const bool ok = !impl_->failed.load();
  if (!ok) error = impl_->error;
  kept_ = impl_->kept.load();
  impl_.reset();
  return ok;
}

}  // namespace intro

// The module's one entry: a new encoder, for the caller to delete.
extern "C" intro::VideoEncoder* IntroNewVideoEncoder() { return new intro::FfmpegVideoEncoder; }
