#include "record/recorder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <ostream>

#include "base/timing.h"
#include "record/timeline.h"

namespace intro {

Recorder::Recorder(VirtualClock& clock, CaptureSettings settings, std::ostream* progress)
    : clock_(clock),
      settings_(std::move(settings)),
      out_(settings_.fps),
      progress_(progress),
      frames_(settings_.sinks.frames),
      timeline_(settings_.sinks.timeline),
      soundtrack_(settings_.sinks.soundtrack),
      video_(settings_.sinks.video) {
  constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  const auto& from = settings_.from;
  const auto& to = settings_.to;
  // A time names the output frame on screen then: from the one at `from` up
  // to, not including, the one at `to`.
  first_k_ = from && !from->is_scene() ? out_.OnScreenAt(from->time) : 1;
  last_k_ = to && !to->is_scene() ? out_.OnScreenAt(to->time) - 1 : kNever;
  // A scene's first frame is known only when it comes: until then nothing is
  // picked, and the song's latest samples are kept for the frame before it.
  if (from && from->is_scene()) {
    waiting_from_ = true;
    first_k_ = kNever;
  }
  capture_from_ = waiting_from_ ? kNever : out_.ShowFrameOf(first_k_);
  audio_first_ = waiting_from_ ? 0 : out_.SampleAt(first_k_ - 1);
  audio_written_ = audio_first_;
  buffer_start_ = audio_first_;
}

Recorder::~Recorder() {
  if (open_) Finish(false);
}

bool Recorder::Open(std::string& error) {
  if (timeline_ && !timeline_->Write(TimelineHeader())) {
    error = timeline_->error();
    return false;
  }
  ends_.push_back(Ends{0, TimelineWritten(), audio_first_});
  open_ = true;
  return true;
}

std::uint64_t Recorder::TimelineWritten() const { return timeline_ ? timeline_->bytes_written() : 0; }

std::uint64_t Recorder::TimelineStored() const {
  return timeline_ ? timeline_->bytes_stored() : std::numeric_limits<std::uint64_t>::max();
}

std::int64_t Recorder::AudioStored() const {
  return soundtrack_ ? audio_first_ + static_cast<std::int64_t>(soundtrack_->frames_stored())
                     : std::numeric_limits<std::int64_t>::max();
}

std::int64_t Recorder::FramesStored() const {
  return frames_ ? frames_->written() : std::numeric_limits<std::int64_t>::max();
}

void Recorder::SceneStarted(const SceneStart& scene) {
  scene_ = scene;
  scene_wraps_ = wraps_ ? wraps_->Wraps() : 0;
}

void Recorder::Audio::Write(std::span<const std::int16_t> interleaved_stereo) {
  Recorder& r = owner_;
  const std::int64_t frames = static_cast<std::int64_t>(interleaved_stereo.size() / 2);
  const std::int64_t first = r.audio_received_;
  r.audio_received_ += frames;
  if (!r.open_) return;
  // Samples before the recording's first are not kept.
  const std::int64_t skip = std::clamp<std::int64_t>(r.audio_first_ - first, 0, frames);
  r.buffer_.insert(r.buffer_.end(), interleaved_stereo.begin() + 2 * skip,
                   interleaved_stereo.end());
  if (r.waiting_from_) {
    // Waiting for --from's scene: the first output frame's sound begins at
    // most one output frame before the scene's first frame, so that much
    // (and a second more) is all that is kept.
    const double frame_samples = kAudioRate / r.out_.rate().value();
    const auto keep = static_cast<std::int64_t>(
        std::min(frame_samples, double{kAudioRate} * 60 * 30) + 2 * kAudioRate);
    const std::int64_t held = static_cast<std::int64_t>(r.buffer_.size() / 2);
    if (held > 2 * keep) {
      const std::int64_t drop = held - keep;
      r.buffer_.erase(r.buffer_.begin(), r.buffer_.begin() + static_cast<std::ptrdiff_t>(2 * drop));
      r.buffer_start_ += drop;
    }
  }
}

void Recorder::BeginAt(std::int64_t j) {
  waiting_from_ = false;
  from_scene_came_ = true;
  first_k_ = out_.FirstAtOrAfter(ShowTime{j, kRecordFps});
  capture_from_ = out_.ShowFrameOf(first_k_);
  // Nothing is committed yet: the recording's sound starts with frame first_k_'s.
  audio_first_ = std::max(out_.SampleAt(first_k_ - 1), buffer_start_);
  const auto drop = static_cast<std::size_t>(
      std::min<std::int64_t>(2 * (audio_first_ - buffer_start_), static_cast<std::int64_t>(buffer_.size())));
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(drop));
  buffer_start_ = audio_first_;
  audio_written_ = audio_first_;
  for (Ends& e : ends_) e.audio_end = audio_first_;
}

bool Recorder::AfterPresent(const PresentedFrame& frame) {
  // Asking the song renders the soundtrack up to the new time.
  const MusicInfo info = music_ ? music_->GetInfo() : MusicInfo{};
  if (!open_) return false;
  const std::int64_t j = clock_.frames;
  if (frame.begins != ShowScene::None) {
    if (waiting_from_ && frame.begins == settings_.from->scene) BeginAt(j);
    if (settings_.to && frame.begins == settings_.to->scene)
      last_k_ = std::min(last_k_, out_.LastBefore(ShowTime{j, kRecordFps}));
  }

  // Show frame j is kept while an output frame may yet show it: output frames
  // ready at j show j or j - 1 (the last one presented at or before their time).
  // Show frame j - 2 is shown by no output frame from here on: without a
  // video only the frame files needed its picture, and their encoders hold it
  // while they do, so frames waiting for an earlier file keep only their line.
  if (previous_ && !video_ && !previous_->checksum_due) previous_->image.reset();
  previous_ = std::move(current_);
  current_.reset();
  if (j >= capture_from_ && next_k_ <= last_k_) {
    auto capture = std::make_shared<Capture>();
    // Not zeroed first: every pixel is written next (make_shared_for_overwrite,
    // which the web build's library lacks).
    capture->image = std::shared_ptr<FrameImage>(new FrameImage);
    std::copy(frame.screen.begin(), frame.screen.end(), capture->image->pixels.begin());
    capture->image->palette = ExpandDacPalette(frame.palette);
    capture->info = info;
    capture->source = frame.source;
    current_ = std::move(capture);
  }
  out_.PickReady(j, next_k_, last_k_, [&](std::int64_t k, bool shows_j) {
    if (k >= first_k_) Emit(k, shows_j ? current_ : previous_, out_.SampleAt(k));
  });
  Commit();
  CheckWrites();
  ShowProgress(frame.source, info);
  if (stop_) return false;

  if (next_k_ > last_k_) {
    stop_ = CaptureStop::ReachedTo;
    return false;
  }
  // Without an end time given (a scene given as the end may never come
  // either), a scene that waits for a position the song does not reach in
  // two rounds never ends; nor, by any song, after the backstop.
  if ((!settings_.to || settings_.to->is_scene()) && scene_.awaits_position >= 0) {
    if (wraps_ && wraps_->Wraps() - scene_wraps_ >= 2) {
      stop_ = CaptureStop::Endless;
      return false;
    }
    if (j >= settings_.backstop_frames) {
      stop_ = CaptureStop::Backstop;
      return false;
    }
  }
  return true;
}

void Recorder::Emit(std::int64_t k, const std::shared_ptr<Capture>& shows,
                    std::int64_t audio_end) {
  if (!shows || stop_ == CaptureStop::WriteError) return;
  const std::int64_t file = k - first_k_ + 1;
  if (frames_) {
    // The checksum, wanted for the timeline, is worked out on the encoder's
    // thread with the first file of this show frame.
    frames_->Submit(file, shows->image, shows->checksum_asked ? nullptr : &shows->checksum);
    shows->checksum_asked = true;
  } else if (timeline_ && !shows->checksum_asked) {
    shows->checksum_asked = true;
    shows->checksum_due = true;
    checksums_due_.push_back(shows);
  }
  pending_.push_back(Pending{k, file, shows, audio_end});
}

void Recorder::WorkOutChecksums() {
  if (checksums_due_.empty()) return;
  std::vector<ChecksumInput> frames;
  frames.reserve(checksums_due_.size());
  for (const auto& c : checksums_due_) frames.push_back({c->image->pixels, &c->image->palette});
  std::vector<std::uint64_t> sums(frames.size());
  FrameChecksums(frames, sums);
  for (std::size_t i = 0; i < sums.size(); ++i) {
    Capture& c = *checksums_due_[i];
    c.checksum = sums[i];
    c.checksum_due = false;
    // A picture kept only for its checksum goes (as AfterPresent lets go of
    // the others).
    if (!video_ && checksums_due_[i] != current_ && checksums_due_[i] != previous_) c.image.reset();
  }
  checksums_due_.clear();
}

void Recorder::Commit() {
  // Four at a time, the most FrameChecksums works on side by side.
  constexpr std::size_t kChecksumBatch = 4;
  if (checksums_due_.size() >= kChecksumBatch) WorkOutChecksums();
  const std::int64_t on_disk = FramesStored();
  // Frames within the files' prefix are committed even after a later file
  // failed; nothing is after the timeline or the WAV failed.
  const auto writable = [this] {
    return !(timeline_ && timeline_->failed()) && !(soundtrack_ && soundtrack_->failed());
  };
  while (!pending_.empty() && pending_.front().file <= on_disk && !pending_.front().shows->checksum_due &&
         writable()) {
    const Pending& p = pending_.front();
    Capture& c = *p.shows;
    // The last frame of a show that ended stops where the song did.
    const std::int64_t audio_end =
        std::max(audio_written_, std::min(p.audio_end, audio_received_));
    const auto from = static_cast<std::size_t>(2 * (audio_written_ - buffer_start_));
    const auto to = static_cast<std::size_t>(2 * (audio_end - buffer_start_));
    const std::span<const std::int16_t> samples(buffer_.data() + from, to - from);
    if (timeline_ &&
        !timeline_->Write(TimelineLine(p.file, out_.Seconds(p.k), c.info, c.source, c.checksum)))
      Fail(timeline_->error());
    if (soundtrack_ && !soundtrack_->Write(samples)) Fail(soundtrack_->error());
    if (video_) {
      video_->WriteFrame(c.image->pixels, c.image->palette);
      video_->WriteAudio(samples);
    }
    audio_written_ = audio_end;
    committed_ = p.file;
    ends_.push_back(Ends{p.file, TimelineWritten(), audio_end});
    pending_.pop_front();
  }
  // What is committed goes to the disk every few frames: the timeline and
  // the WAV never lag the frame files by more than kFlushFrames, so a full
  // disk leaves them holding nearly as many frames as the files, while the
  // two writes a commit would cost otherwise stay off the show's thread.
  constexpr std::int64_t kFlushFrames = 16;
  if (writable() && committed_ - flushed_ >= kFlushFrames) {
    flushed_ = committed_;
    if (timeline_ && !timeline_->Flush()) Fail(timeline_->error());
    if (soundtrack_ && !soundtrack_->Flush()) Fail(soundtrack_->error());
  }
  // Samples committed are dropped from the front now and then.
  const std::int64_t used = audio_written_ - buffer_start_;
  if (used >= kAudioRate) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(2 * used));
    buffer_start_ = audio_written_;
  }
  // ends_ keeps the last frame known whole on disk and those after it; for a
  // video, whose file can only be cut after a fragment, a couple of seconds
  // more than it surely holds.
  const std::uint64_t timeline_on_disk = TimelineStored();
  const std::int64_t audio_on_disk = AudioStored();
  const std::int64_t video_on_disk =
      video_ ? video_->frames_stored() - static_cast<std::int64_t>(2 * out_.rate().value()) - 1
             : std::numeric_limits<std::int64_t>::max();
  while (ends_.size() >= 2 && ends_[1].file <= video_on_disk &&
         ends_[1].timeline_bytes <= timeline_on_disk && ends_[1].audio_end <= audio_on_disk)
    ends_.pop_front();
}

void Recorder::CheckWrites() {
  if (frames_ && frames_->failed()) Fail(frames_->error());
  if (video_ && video_->failed()) Fail("");
}

void Recorder::Fail(const std::string& error) {
  // One error is reported: the first.
  if (stop_ == CaptureStop::WriteError) return;
  stop_ = CaptureStop::WriteError;
  error_ = error;
}

void Recorder::TrimToConsistentPrefix() {
  // What each file holds whole: the frame files' prefix, the timeline's
  // complete lines, the WAV's whole samples; the recording keeps the frames
  // that all three hold.
  if (soundtrack_) soundtrack_->Flush();
  if (timeline_) timeline_->Flush();
  const std::uint64_t timeline_on_disk = TimelineStored();
  const std::int64_t audio_on_disk = AudioStored();
  const std::int64_t files = frames_ ? frames_->written() : committed_;
  Ends keep = ends_.front();
  for (const Ends& e : ends_) {
    if (e.file > files || e.timeline_bytes > timeline_on_disk || e.audio_end > audio_on_disk) break;
    keep = e;
  }
  if (video_) {
    // The video ends with the same frames, or fewer when its disk filled or
    // it can only be cut further back: then the others follow it.
    std::string error;
    const std::int64_t held = video_->End(keep.file, error);
    if (!error.empty()) {
      if (stop_ == CaptureStop::WriteError && error_.empty()) error_ = error;
      Fail(error);
    }
    for (auto e = ends_.rbegin(); e != ends_.rend(); ++e)
      if (e->file <= held) {
        keep = *e;
        break;
      }
  }
  committed_ = keep.file;
  audio_written_ = keep.audio_end;
  if (timeline_) timeline_->Truncate(keep.timeline_bytes);
  if (soundtrack_) soundtrack_->Truncate(static_cast<std::uint64_t>(keep.audio_end - audio_first_));
  if (frames_) frames_->Stop(keep.file);
}

CaptureResult Recorder::Finish(bool show_ended) {
  CaptureResult result;
  if (!open_) return result;
  // The output ends with the first frame at or after the show's last present,
  // which shows that last frame.
  if (show_ended && !stop_) {
    out_.PickToEnd(clock_.frames, next_k_, last_k_, [&](std::int64_t k) {
      if (k >= first_k_) Emit(k, current_, out_.SampleAt(k));
    });
  }
  if (frames_) {
    frames_->Drain();
    // After a failure the files past the prefix give their space back first.
    if (frames_->failed()) frames_->RemoveAfter(frames_->written());
  }
  WorkOutChecksums();
  Commit();
  CheckWrites();
  pending_.clear();  // what is not complete by now never will be
  previous_.reset();
  current_.reset();
  TrimToConsistentPrefix();
  if (timeline_ && !timeline_->Close()) Fail(timeline_->error());
  if (soundtrack_ && !soundtrack_->Close()) Fail(soundtrack_->error());
  open_ = false;
  if (progress_ && progress_width_ > 0) {
    *progress_ << '\r' << std::string(progress_width_, ' ') << '\r' << std::flush;
    progress_width_ = 0;
  }

  result.frames = committed_;
  result.stop = stop_ ? *stop_ : (show_ended ? CaptureStop::ShowEnded : CaptureStop::Interrupted);
  result.error = error_;
  result.scene = scene_;
  result.from_scene_came = from_scene_came_;
  result.show_seconds = clock_.Seconds();
  if (committed_ > 0) {
    result.first_time = out_.Seconds(first_k_);
    result.last_time = out_.Seconds(first_k_ + committed_ - 1);
  }
  result.audio_frames = audio_written_ - audio_first_;
  result.audio_first = audio_first_;
  return result;
}

void Recorder::ShowProgress(FrameSource source, MusicInfo info) {
  if (!progress_) return;
  const auto now = std::chrono::steady_clock::now();
  if (progress_width_ > 0 && now - last_progress_ < std::chrono::milliseconds(250)) return;
  last_progress_ = now;
  const double seconds = clock_.Seconds();
  const int minutes = static_cast<int>(seconds / 60);
  char line[160];
  int n;
  if (waiting_from_) {
    n = std::snprintf(line, sizeof line, "seeking %d:%05.2f for the %s scene  order %u row %u  %s",
                      minutes, seconds - minutes * 60.0, ShowSceneName(settings_.from->scene),
                      static_cast<unsigned>(info.position), static_cast<unsigned>(info.row),
                      FrameSourceName(source));
  } else if (next_k_ <= first_k_ && committed_ == 0 && pending_.empty()) {
    // Still composing the show up to --from.
    n = std::snprintf(line, sizeof line, "seeking %d:%05.2f of %s  order %u row %u  %s", minutes,
                      seconds - minutes * 60.0, FormatShowTime(out_.Seconds(first_k_)).c_str(),
                      static_cast<unsigned>(info.position), static_cast<unsigned>(info.row),
                      FrameSourceName(source));
  } else {
    n = std::snprintf(line, sizeof line, "frame %" PRId64 "  %d:%05.2f  order %u row %u  %s",
                      committed_ + static_cast<std::int64_t>(pending_.size()), minutes,
                      seconds - minutes * 60.0, static_cast<unsigned>(info.position),
                      static_cast<unsigned>(info.row), FrameSourceName(source));
  }
  const std::size_t width = n > 0 ? static_cast<std::size_t>(n) : 0;
  std::string text(1, '\r');
  text.append(line, std::min(width, sizeof line - 1));
  if (width < progress_width_) text.append(progress_width_ - width, ' ');
  progress_width_ = std::max(progress_width_, width);
  *progress_ << text << std::flush;
}

}  // namespace intro
