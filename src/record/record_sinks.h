// record_sinks.h -- where a recording's output goes: the numbered frame
// files, the timeline, the soundtrack and the video. The recorder decides
// what each one gets and when; these only take it and say how much of it is
// safely stored. A record folder's files (record_folder.h) give the first
// three; the page's ?record keeps only a timeline, in memory (timeline.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/screen.h"

namespace intro {

// One frame as an image file holds it: 320 x 200 palette indices, rows top to
// bottom, and the 8-bit palette they index.
struct FrameImage {
  std::array<std::uint8_t, kScreenBytes> pixels;
  RgbPalette palette;
};

// Frame files numbered 1, 2, 3 ..., written in any order among themselves
// (the PNG pool's encoders); what is stored is told as a prefix.
class FrameFileSink {
 public:
  virtual ~FrameFileSink() = default;
  // Queues file `number`; the numbers of the calls are 1, 2, 3 ... in order.
  // With checksum given, the image's FrameChecksum is stored there before
  // written() counts the file; the caller keeps it alive until then.
  virtual void Submit(std::int64_t number, std::shared_ptr<const FrameImage> image,
                      std::uint64_t* checksum) = 0;
  // Files 1 to written() are complete.
  virtual std::int64_t written() const = 0;
  virtual bool failed() const = 0;
  // The first failure, "PATH: what: reason"; empty when there was none.
  virtual std::string error() const = 0;
  // Waits until every queued file is written or dropped after a failure.
  virtual void Drain() = 0;
  // Removes every file numbered above keep that was written. Call when drained.
  virtual void RemoveAfter(std::int64_t keep) = 0;
  // Drains, stops and keeps files 1 to keep (keep <= written()) only.
  virtual void Stop(std::int64_t keep) = 0;
};

// The timeline's text, appended line by line, that can be cut back to a
// prefix. After the first failure every call returns false.
class TimelineSink {
 public:
  virtual ~TimelineSink() = default;
  virtual bool Write(const std::string& text) = 0;
  // Stores what is buffered.
  virtual bool Flush() = 0;
  // Cuts the text to its first `size` bytes (or to what is stored, when less).
  virtual bool Truncate(std::uint64_t size) = 0;
  // Flushes and closes; false if anything failed.
  virtual bool Close() = 0;
  virtual bool failed() const = 0;
  virtual std::string error() const = 0;  // "PATH: reason"
  // Bytes stored from the start, and bytes handed to Write (stored or buffered).
  virtual std::uint64_t bytes_stored() const = 0;
  virtual std::uint64_t bytes_written() const = 0;
};

// The soundtrack: interleaved 16-bit stereo sample frames at kAudioRate,
// appended, that can be cut back to a prefix.
class SoundtrackSink {
 public:
  virtual ~SoundtrackSink() = default;
  virtual bool Write(std::span<const std::int16_t> interleaved_stereo) = 0;
  virtual bool Flush() = 0;
  // Cuts the sound to its first `frames` sample frames (or fewer, when fewer are stored).
  virtual bool Truncate(std::uint64_t frames) = 0;
  virtual bool Close() = 0;
  virtual bool failed() const = 0;
  virtual std::string error() const = 0;
  // Whole sample frames stored.
  virtual std::uint64_t frames_stored() const = 0;
};

// A video's frames and sound, in output order (the video writer); the
// recorder ends it with the frames the recording keeps.
class VideoSink {
 public:
  virtual ~VideoSink() = default;
  virtual bool WriteFrame(std::span<const std::uint8_t, kScreenBytes> indices,
                          const RgbPalette& palette) = 0;
  virtual bool WriteAudio(std::span<const std::int16_t> interleaved_stereo) = 0;
  virtual bool failed() const = 0;
  // Frames certainly whole in the file already (a lower bound).
  virtual std::int64_t frames_stored() const = 0;
  // Ends the video with at most `frames` of the frames given and returns how
  // many it holds, every one decodable; error gets the reason of a failure.
  virtual std::int64_t End(std::int64_t frames, std::string& error) = 0;
};

// What a recording writes into; each may be null: none of that output.
struct RecordSinks {
  FrameFileSink* frames = nullptr;
  TimelineSink* timeline = nullptr;
  SoundtrackSink* soundtrack = nullptr;
  VideoSink* video = nullptr;
};

}  // namespace intro
