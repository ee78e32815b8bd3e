// scripted_platform.h -- the null platform (platform/null_platform.h) as the
// tests and benchmarks drive it: a virtual clock that advances one frame at
// each present and at no other time, the time of day it is given, and what
// a test scripts (ESC, viewer keys, a stop after so many frames) and watches
// (every presented frame with its palette and label, the mode changes,
// retraces, idles, the panel's feedback texts). A run that sets none of it
// is the plain null platform.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/screen.h"
#include "base/virtual_clock.h"
#include "platform/platform.h"

namespace intro {

class ScriptedPlatform final : public Platform {
 public:
  using PresentFn = std::function<void(std::span<const std::uint8_t, kScreenBytes>,
                                       const DacPalette&, FrameSource)>;
  // Whether ESC is held, asked with the number of frames presented so far.
  using EscapeFn = std::function<bool(std::int64_t frames)>;
  // Whether something outside the show asks it to stop (a signal).
  using QuitFn = std::function<bool()>;

  // A viewer key, given once `frames` frames have been presented and `idles`
  // Idle calls have passed since the key before it was given.
  struct ScriptedKey {
    std::int64_t frames = 0;
    std::int64_t idles = 0;
    ViewerKey key = ViewerKey::Pause;
    std::int64_t seek = 0;  // SeekTo's song frame
  };

  explicit ScriptedPlatform(VirtualClock& clock, TimeOfDay time_of_day = {})
      : clock_(clock), time_of_day_(time_of_day) {}

  void SetVideoMode(int mode) override { mode_changes_.push_back(mode); }
  void Present(std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette& palette,
               FrameSource source) override;
  // The present that follows is the frame's one tick.
  void WaitRetrace() override { ++retraces_; }
  bool EscapePressed() override { return escape_ && escape_(clock_.frames); }
  // True once quit says so, once set_quit_after's frames are presented, or
  // once the show idles with no scripted key that could still come (none
  // left, or one waiting for frames while nothing is presented): a test
  // never waits for ever.
  bool QuitRequested() override {
    return stuck_ || (quit_after_ >= 0 && clock_.frames >= quit_after_) || (quit_ && quit_());
  }
  TimeOfDay GetTimeOfDay() override {
    ++time_queries_;
    return time_of_day_;
  }
  bool NextViewerKey(ViewerKey& key) override;
  std::int64_t SeekFrame() override { return seek_; }
  void Idle(std::span<const std::uint8_t, kScreenBytes> screen, const DacPalette& palette) override;
  void ShowPaused(bool paused) override { paused_titles_.push_back(paused); }
  void SetPaceFactor(double factor) override { pace_factors_.push_back(factor); }
  // Asked at every present and Idle, as a window asks; the panel's lines
  // and each new feedback text are kept for the test. Its rate is the
  // virtual clock's, and no frame is ever late.
  void SetOverlaySource(OverlaySource* source) override { overlay_source_ = source; }

  void set_on_present(PresentFn fn) { on_present_ = std::move(fn); }
  void set_escape(EscapeFn fn) { escape_ = std::move(fn); }
  void set_quit(QuitFn fn) { quit_ = std::move(fn); }
  void set_time_of_day(TimeOfDay t) { time_of_day_ = t; }
  // Asks the show to stop once this many frames have been presented.
  void set_quit_after(std::int64_t frames) { quit_after_ = frames; }
  void set_keys(std::vector<ScriptedKey> keys) {
    keys_ = std::move(keys);
    next_key_ = 0;
  }

  const std::vector<FrameSource>& labels() const { return labels_; }
  const std::vector<int>& mode_changes() const { return mode_changes_; }
  std::int64_t retraces() const { return retraces_; }
  std::int64_t idles() const { return idles_; }
  std::int64_t time_queries() const { return time_queries_; }
  // What ShowPaused was told, in order.
  const std::vector<bool>& paused_titles() const { return paused_titles_; }
  // What SetPaceFactor was told, in order.
  const std::vector<double>& pace_factors() const { return pace_factors_; }
  // How many scripted keys have been given.
  std::size_t keys_given() const { return next_key_; }
  // The overlay as the latest present or Idle drew it (the present's, in
  // the on_present callback); the feedback texts in the order they came,
  // each with the presents made before it was first drawn.
  const Overlay& overlay() const { return overlay_; }
  struct Feedback {
    std::string text;
    std::int64_t frames = 0;
  };
  const std::vector<Feedback>& feedbacks() const { return feedbacks_; }
  // Asks for the panel's lines even while it is closed (as a page does).
  void set_lines_always(bool on) { lines_always_ = on; }

 private:
  VirtualClock& clock_;
  TimeOfDay time_of_day_;
  std::int64_t seek_ = 0;
  PresentFn on_present_;
  EscapeFn escape_;
  QuitFn quit_;
  std::int64_t quit_after_ = -1;
  std::vector<FrameSource> labels_;
  std::vector<int> mode_changes_;
  std::int64_t retraces_ = 0;
  std::vector<ScriptedKey> keys_;
  std::size_t next_key_ = 0;
  std::int64_t idles_ = 0;
  std::int64_t idles_since_key_ = 0;
  std::int64_t time_queries_ = 0;
  std::vector<bool> paused_titles_;
  std::vector<double> pace_factors_;
  bool stuck_ = false;
  void Draw(bool new_frame);
  OverlaySource* overlay_source_ = nullptr;
  Overlay overlay_;
  std::vector<Feedback> feedbacks_;
  bool lines_always_ = false;
};

}  // namespace intro
