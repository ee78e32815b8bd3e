// headless_platform.h -- the platform without a display, for tests: a virtual
// clock that advances one frame per present, a scripted ESC key, scripted
// viewer keys, and every presented frame handed to a callback with its label.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/screen.h"
#include "platform/platform.h"
#include "base/virtual_clock.h"

namespace intro {

class HeadlessPlatform : public Platform {
 public:
  using PresentFn = std::function<void(std::span<const std::uint8_t, kScreenBytes>, FrameSource)>;
  // Whether ESC is held, asked with the number of frames presented so far.
  using EscapeFn = std::function<bool(std::int64_t frames)>;

  // A viewer key, given once `frames` frames have been presented and `idles`
  // Idle calls have passed since the key before it was given.
  struct ScriptedKey {
    std::int64_t frames = 0;
    std::int64_t idles = 0;
    ViewerKey key = ViewerKey::Pause;
    std::int64_t seek = 0;  // SeekTo's song frame
  };

  explicit HeadlessPlatform(VirtualClock& clock) : clock_(clock) {}

  void SetVideoMode(int mode) override;
  void SetDacEntry(std::uint8_t index, std::uint8_t red, std::uint8_t green,
                   std::uint8_t blue) override;
  void Present(std::span<const std::uint8_t, kScreenBytes> screen, FrameSource source) override;
  void WaitRetrace() override { ++retraces_; }
  bool EscapePressed() override { return escape_ && escape_(clock_.frames); }
  // Also true once the show idles with no scripted key that could still come
  // (none left, or one waiting for frames while nothing is presented): a
  // test never waits for ever.
  bool QuitRequested() override {
    return stuck_ || (quit_after_ >= 0 && clock_.frames >= quit_after_);
  }
  TimeOfDay GetTimeOfDay() override {
    ++time_queries_;
    return time_of_day_;
  }
  bool NextViewerKey(ViewerKey& key) override;
  std::int64_t SeekFrame() override { return seek_; }
  void Idle(std::span<const std::uint8_t, kScreenBytes> screen) override;
  void ShowPaused(bool paused) override { paused_titles_.push_back(paused); }

  void set_on_present(PresentFn fn) { on_present_ = std::move(fn); }
  void set_escape(EscapeFn fn) { escape_ = std::move(fn); }
  void set_time_of_day(TimeOfDay t) { time_of_day_ = t; }
  // Asks the show to stop once this many frames have been presented.
  void set_quit_after(std::int64_t frames) { quit_after_ = frames; }
  void set_keys(std::vector<ScriptedKey> keys) {
    keys_ = std::move(keys);
    next_key_ = 0;
  }

  int video_mode() const { return video_mode_; }
  const Palette& palette() const { return palette_; }
  const std::vector<FrameSource>& labels() const { return labels_; }
  const std::vector<int>& mode_changes() const { return mode_changes_; }
  std::int64_t retraces() const { return retraces_; }
  std::int64_t idles() const { return idles_; }
  std::int64_t time_queries() const { return time_queries_; }
  // What ShowPaused was told, in order.
  const std::vector<bool>& paused_titles() const { return paused_titles_; }
  // How many scripted keys have been given.
  std::size_t keys_given() const { return next_key_; }

 private:
  VirtualClock& clock_;
  std::int64_t seek_ = 0;
  PresentFn on_present_;
  EscapeFn escape_;
  TimeOfDay time_of_day_;
  std::int64_t quit_after_ = -1;
  int video_mode_ = 0x03;
  Palette palette_{};
  std::vector<FrameSource> labels_;
  std::vector<int> mode_changes_;
  std::int64_t retraces_ = 0;
  std::vector<ScriptedKey> keys_;
  std::size_t next_key_ = 0;
  std::int64_t idles_ = 0;
  std::int64_t idles_since_key_ = 0;
  std::int64_t time_queries_ = 0;
  std::vector<bool> paused_titles_;
  bool stuck_ = false;
};

}  // namespace intro
