// seek.h -- what makes a seek instant and exact: a run of the show made once,
// unseen, on the recording's clock (kRecordFps), keeps copies of the State
// between the frames of its scene loops, the answers its song gave in the
// order the show asked, the frame each scene began at, and the song itself
// (music/kept_song.h). A seek to frame n copies back the last State kept at
// or before n, enters the sequence where that copy was made, runs on unseen
// with the song's answers read back from the kept ones, and shows frame n:
// the frame, pixel for pixel, that a recording with the same seed and module
// has there. Frames are counted from the run's first present (the mode
// frame, frame 0), as the recording's timeline counts them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/screen.h"
#include "base/time_of_day.h"
#include "gfx/blocktext.h"
#include "gfx/ring.h"
#include "show/present.h"
#include "show/random.h"
#include "show/show_time.h"
#include "music/kept_song.h"
#include "music/music.h"
#include "show/state.h"

namespace intro {

// A copy of all of the State that the show changes after its start-up (the
// tables and Page3 and Page4 are built once and only read), taken where the
// sequence can be entered again: before a step of it, or between two frames
// of a scene loop.
struct Snapshot {
  std::int64_t frame = 0;      // frames presented before it
  int resumes = 0;             // the step of the sequence it resumes
  bool in_loop = false;        // between two frames of that step's loop
  std::size_t answer = 0;      // the song's answers given before it
  // Page1, Page2, Page5 and the Screen; equal pages of neighbouring copies
  // share one buffer.
  std::array<std::shared_ptr<const std::vector<std::uint8_t>>, 4> pages;
  StateData data;  // the rest, as one
};

// Takes the copy; `previous` (may be null) lends it the pages that have not
// changed since.
Snapshot SaveSnapshot(const State& s, const Snapshot* previous);
// Puts a copy back into a State whose pages are allocated and whose tables
// are built.
void RestoreSnapshot(State& s, const Snapshot& snapshot);

// One answer of the song, in the order the show asked: a query's answer, or
// a jump (SetPosition), which answers nothing.
struct SongAnswer {
  MusicInfo info;
  bool jump = false;
};

// The song of the run that makes the index, passed through to `inner`, with
// every answer written down.
class AnsweringMusic final : public Music {
 public:
  AnsweringMusic(Music& inner, std::vector<SongAnswer>& answers) : inner_(inner), answers_(answers) {}
  void SetPosition(std::int16_t n) override {
    inner_.SetPosition(n);
    answers_.push_back({{}, true});
  }
  MusicInfo GetInfo() override {
    const MusicInfo info = inner_.GetInfo();
    answers_.push_back({info, false});
    return info;
  }
  void Stop() override { inner_.Stop(); }

 private:
  Music& inner_;
  std::vector<SongAnswer>& answers_;
};

// The song while a seek runs on from a copy: the kept answers read back in
// order, from the copy's. Jumps are taken as given; the song is not touched.
class ReplayedMusic final : public Music {
 public:
  ReplayedMusic(const std::vector<SongAnswer>& answers, std::size_t from)
      : answers_(answers), next_(from) {}
  void SetPosition(std::int16_t n) override {
    if (next_ < answers_.size()) ++next_;
    if (heard_) heard_->SetPosition(n);
  }
  MusicInfo GetInfo() override {
    if (next_ < answers_.size()) last_ = answers_[next_++].info;
    return last_;
  }
  void Stop() override {}
  // False once the show has asked more, or other, than the run did: the run
  // on can no longer be exact.
  bool faithful() const { return next_ <= answers_.size(); }
  std::size_t next() const { return next_; }
  // Non-null: the show's jumps also go to this song (the one heard while
  // the show plays on from the answers).
  void set_heard(Music* heard) { heard_ = heard; }

 private:
  const std::vector<SongAnswer>& answers_;
  std::size_t next_;
  MusicInfo last_;
  Music* heard_ = nullptr;
};

// All a run of the show leaves for seeking, for one seed and module.
struct SeekIndex {
  TimeOfDay seed;
  std::vector<Snapshot> snapshots;  // by frame, first at frame 0
  std::vector<SongAnswer> answers;
  // The first frame of each scene (0 for None or a scene not reached).
  PerScene<std::int64_t> scene_frames;
  std::int64_t frames = 0;  // frames the run presented
  bool complete = false;    // the run reached the show's end (else it was cut short)
  KeptSong song;

  // The frame a seek to song frame `song_frame` lands on: the first whose
  // present brings the recording's song to it (VirtualClock at kRecordFps).
  static std::int64_t FrameAtSong(std::int64_t song_frame);
  // The last copy at or before frame.
  const Snapshot& Before(std::int64_t frame) const;
  // Memory held: the copies' distinct pages and the kept song.
  std::size_t SnapshotBytes() const;
};

}  // namespace intro
