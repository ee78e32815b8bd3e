// timeline.h -- the lines of a recording's timeline.tsv, one per frame, and a
// timeline kept in memory (the page's ?record, which has no files).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/screen.h"
#include "base/song.h"
#include "record/record_sinks.h"

namespace intro {

// The checksum column is FrameChecksum (base/screen.h).

// "frame\ttime\torder\trow\tsource\tchecksum\n"
std::string TimelineHeader();
// One line: the frame number, the time in seconds with six decimals, the
// song's order position and row, the frame's source and its checksum as 16
// lowercase hex digits, tab-separated, ended by a newline.
std::string TimelineLine(std::int64_t frame, double seconds, MusicInfo info, FrameSource source,
                         std::uint64_t checksum);

// The timeline as a string: everything written is stored at once.
class MemoryTimeline final : public TimelineSink {
 public:
  bool Write(const std::string& text) override {
    text_ += text;
    return true;
  }
  bool Flush() override { return true; }
  bool Truncate(std::uint64_t size) override {
    if (size < text_.size()) text_.resize(static_cast<std::size_t>(size));
    return true;
  }
  bool Close() override { return true; }
  bool failed() const override { return false; }
  std::string error() const override { return {}; }
  std::uint64_t bytes_stored() const override { return text_.size(); }
  std::uint64_t bytes_written() const override { return text_.size(); }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace intro
