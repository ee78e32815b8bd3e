/*
 * Adds a timeline line for each presented frame and passes the song's samples to a WAV file, while
 * a status line is rewritten in place. The open_ flag gates both paths: frames and samples are
 * dropped until Open succeeds and again once Finish begins. Later write errors go to the recording
 * platform, whose Finish returns the list.
 */
#include "main/recorder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ostream>

#include "base/timing.h"
#include "main/timeline.h"

namespace intro {

// settings_ is declared before platform_, so it is copied before the parameter is moved from.
Recorder::Recorder(VirtualClock& clock, RecordSettings settings, std::ostream* progress)
    : clock_(clock), settings_(settings), progress_(progress), platform_(clock, std::move(settings)) {}

bool Recorder::Open(std::string& error) {
  if (!platform_.Open(error)) return false;
  if (!wav_.Open((settings_.dir / "audio.wav").string(), kAudioRate, 2)) {
    error = wav_.error();
    return false;
  }
  // A small buffer: the lines reach the disk as the show goes, so a recording
  // stopped by a full disk keeps the timeline of what it wrote.
  if (!timeline_.Open((settings_.dir / "timeline.tsv").string(), 4096) ||
      !timeline_.Write(TimelineHeader())) {
    error = timeline_.error();
    return false;
  }
  open_ = true;
  return true;
}

bool Recorder::AfterPresent(const PresentedFrame& frame) {
  // Asked first because this can push samples through Audio::Write; a WAV failure it causes then
  // shows in this frame's result.
  const MusicInfo info = music_ ? music_->GetInfo() : MusicInfo{};
  if (!open_) return false;
  const std::uint64_t checksum = FrameChecksum(frame.screen, ExpandDacPalette(frame.palette));
  if (!timeline_.Write(TimelineLine(clock_.frames, clock_.Seconds(), info, frame.source, checksum)))
    platform_.Fail(timeline_.error());
  ShowProgress(frame.source, info);
  return !timeline_.failed() && !wav_.failed();
}

void Recorder::Audio::Write(std::span<const std::int16_t> interleaved_stereo) {
  if (!owner_.open_) return;
  if (!owner_.wav_.Write(interleaved_stereo)) owner_.platform_.Fail(owner_.wav_.error());
}

std::vector<std::string> Recorder::Finish() {
  if (open_) {
    // Cleared before closing, so late samples are dropped and a second Finish skips the closing.
    open_ = false;
    if (!timeline_.Close()) platform_.Fail(timeline_.error());
    if (!wav_.Close()) platform_.Fail(wav_.error());
    if (progress_ && progress_width_ > 0) {
      *progress_ << '\r' << std::string(progress_width_, ' ') << '\r' << std::flush;
      progress_width_ = 0;
    }
  }
  return platform_.Finish();
}

void Recorder::ShowProgress(FrameSource source, MusicInfo info) {
  if (!progress_) return;
  const auto now = std::chrono::steady_clock::now();
  if (progress_width_ > 0 && now - last_progress_ < std::chrono::milliseconds(250)) return;
  last_progress_ = now;
  const double seconds = clock_.Seconds();
  // 125.5 seconds gives 2 minutes and a remainder of 5.5, printed as 2:05.50.
  const int minutes = static_cast<int>(seconds / 60);
  char line[128];
  const int n = std::snprintf(line, sizeof line, "frame %" PRId64 "  %d:%05.2f  order %u row %u  %s",
                              clock_.frames, minutes, seconds - minutes * 60.0,
                              static_cast<unsigned>(info.position),
                              static_cast<unsigned>(info.row), FrameSourceName(source));
  const std::size_t width = n > 0 ? static_cast<std::size_t>(n) : 0;
  std::string text(1, '\r');
  // snprintf returns the untruncated length, so the copy is capped at the 127 characters the
  // buffer can hold.
  text.append(line, std::min(width, sizeof line - 1));
  // Blanks cover the tail of a longer earlier line: 45 characters after 50 get 5 spaces.
  if (width < progress_width_) text.append(progress_width_ - width, ' ');
  progress_width_ = std::max(progress_width_, width);
  *progress_ << text << std::flush;
}

}  // namespace intro
