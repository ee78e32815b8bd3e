/*
 * Answers song positions by arithmetic on the virtual clock's frame count, rendering no audio.
 * Position and wraps both come from the rows passed since the last jump, and a jump resets the
 * base they are counted from.
 */
#include "music/scripted_music.h"

namespace intro {
namespace {

class ScriptedMusic final : public Music, public SongWraps {
 public:
  ScriptedMusic(const VirtualClock& clock, ScriptedSong song) : clock_(clock), song_(song) {
    // Both values are used as divisors, so they are kept at 1 or more.
    if (song_.orders < 1) song_.orders = 1;
    if (song_.frames_per_row < 1) song_.frames_per_row = 1;
    base_frame_ = clock_.frames;
  }

  void SetPosition(std::int16_t n) override {
    // Must come before the base changes, since Wraps still counts from the old one.
    wraps_before_ = Wraps();
    base_frame_ = clock_.frames;
    base_position_ = (n < 0 || n >= song_.orders) ? 0 : n;
  }

  MusicInfo GetInfo() override {
    const std::int64_t total = Rows();
    return {static_cast<std::uint16_t>((total / 64) % song_.orders),
            static_cast<std::uint16_t>(total % 64)};
  }

  void Stop() override {}

  // With 17 orders and 8 frames per row, frame 8704 is row 1088, which gives one wrap.
  std::int64_t Wraps() const override { return wraps_before_ + Rows() / 64 / song_.orders; }

 private:
  // Rows from order 0 of the round the last jump landed in.
  std::int64_t Rows() const {
    const std::int64_t rows = (clock_.frames - base_frame_) / song_.frames_per_row;
    return std::int64_t{base_position_} * 64 + rows;
  }

  const VirtualClock& clock_;
  ScriptedSong song_;
  std::int64_t base_frame_ = 0;
  int base_position_ = 0;
  std::int64_t wraps_before_ = 0;
};

}  // namespace

std::unique_ptr<Music> MakeScriptedMusic(const VirtualClock& clock, ScriptedSong song,
                                         const SongWraps** wraps) {
  auto music = std::make_unique<ScriptedMusic>(clock, song);
  if (wraps) *wraps = music.get();
  return music;
}

}  // namespace intro
