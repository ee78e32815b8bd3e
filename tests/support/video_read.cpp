/*
 * Reads a media file back through FFmpeg, decoding its best video and audio streams to the end and
 * gathering stream facts, timestamps, samples and complaints in one result. ReadVideo points
 * complaints_to at that result so that Complain, a plain callback, can append to it during the
 * decoding. Both the pointer and FFmpeg's log callback are process-wide, so calls must not
 * overlap.
 */
#include "support/video_read.h"

#include <cstdarg>
#include <cstdio>

namespace intro::test {
namespace {

std::vector<std::string>* complaints_to = nullptr;

void Complain(void*, int level, const char* format, va_list args) {
  // Lower levels are more severe, so this keeps warnings and errors and drops info and debug
  // lines.
  if (!complaints_to || level > AV_LOG_WARNING) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  complaints_to->push_back(line);
}

}  // namespace

VideoReadBack ReadVideo(const std::filesystem::path& path,
                        const std::function<void(const AVFrame&)>& on_frame) {
  VideoReadBack out;
  complaints_to = &out.complaints;
  av_log_set_level(AV_LOG_WARNING);
  av_log_set_callback(Complain);
  // Runs on every return path, so the callback never holds a pointer to a result that has gone.
  struct Restore {
    ~Restore() {
      av_log_set_callback(av_log_default_callback);
      complaints_to = nullptr;
    }
  } restore;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  if (avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    return out;
  }
  out.opened = true;
  // Index 0 is video and 1 is audio throughout; a missing stream is negative and leaves its
  // decoder null.
  const int streams[2] = {av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0),
                          av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)};
  AVCodecContext* decoders[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    if (streams[k] < 0) continue;
    const AVStream* st = format->streams[streams[k]];
    VideoStream& info = k == 0 ? out.video : out.audio;
    info.codec = avcodec_get_name(st->codecpar->codec_id);
    info.width = st->codecpar->width;
    info.height = st->codecpar->height;
    info.sample_aspect = st->sample_aspect_ratio;
    info.frame_rate = st->avg_frame_rate;
    info.time_base = st->time_base;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    decoders[k] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[k], st->codecpar);
    decoders[k]->pkt_timebase = st->time_base;
    avcodec_open2(decoders[k], codec, nullptr);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto drain = [&](int k) {
    // Stops on any negative code, both when the decoder needs more input and when it is fully
    // drained.
    while (avcodec_receive_frame(decoders[k], frame) >= 0) {
      if (k == 0) {
        out.frame_pts.push_back(frame->best_effort_timestamp);
        if (on_frame) on_frame(*frame);
      } else {
        out.audio_pairs += frame->nb_samples;
        if (frame->format == AV_SAMPLE_FMT_S16) {
          const auto* s = reinterpret_cast<const std::int16_t*>(frame->data[0]);
          // Interleaved stereo: nb_samples counts per channel, so 1024 of them are 2048 values.
          out.s16.insert(out.s16.end(), s, s + 2 * frame->nb_samples);
        } else if (frame->format == AV_SAMPLE_FMT_FLTP) {
          // Planar floats keep each channel in its own plane, and data[0] is the left one.
          const auto* left = reinterpret_cast<const float*>(frame->data[0]);
          for (int i = 0; i < frame->nb_samples; ++i) out.left_square_sum += left[i] * left[i];
        }
      }
      av_frame_unref(frame);
    }
  };
  int read = 0;
  while ((read = av_read_frame(format, packet)) >= 0) {
    for (int k = 0; k < 2; ++k)
      if (decoders[k] && packet->stream_index == streams[k]) {
        if (const int r = avcodec_send_packet(decoders[k], packet); r < 0)
          out.complaints.push_back("cannot decode a packet: " + std::to_string(r));
        // Emptying the decoder after each packet leaves it ready to accept the next.
        drain(k);
      }
    av_packet_unref(packet);
  }
  if (read != AVERROR_EOF) out.complaints.push_back("cannot read a packet: " + std::to_string(read));
  for (int k = 0; k < 2; ++k)
    if (decoders[k]) {
      // A null packet signals the end of the stream, which releases frames the decoder was still
      // holding back.
      avcodec_send_packet(decoders[k], nullptr);
      drain(k);
      avcodec_free_context(&decoders[k]);
    }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return out;
}

}  // namespace intro::test
