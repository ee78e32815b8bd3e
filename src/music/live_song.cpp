#include "music/live_song.h"

#include <algorithm>
#include <cstring>

#include "base/timing.h"
#include "music/kept_song.h"
#include "music/module_player.h"

namespace intro {
namespace {

std::uint32_t Pack(MusicInfo info) { return (std::uint32_t{info.position} << 16) | info.row; }
MusicInfo Unpack(std::uint32_t v) {
  return {static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
}

}  // namespace

LiveSong::LiveSong(std::unique_ptr<ModulePlayer> player) : player_(std::move(player)) {
  for (auto& m : marks_) m.store(~std::uint64_t{0}, std::memory_order_relaxed);
}

LiveSong::~LiveSong() { Stop(); }

void LiveSong::Pull(std::span<std::int16_t> out) {
  std::lock_guard lock(mutex_);
  if (!player_) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  Render(out);
}

void LiveSong::Render(std::span<std::int16_t> out) {
  const std::size_t frames = out.size() / 2;
  std::size_t done = 0;
  while (done < frames) {
    const std::size_t piece = std::min<std::size_t>(
        static_cast<std::size_t>(kCellFrames - rendered_ % kCellFrames), frames - done);
    RenderPiece(out.subspan(2 * done, 2 * piece));
    done += piece;
  }
}

void LiveSong::RenderPiece(std::span<std::int16_t> out) {
  const auto frames = static_cast<std::int64_t>(out.size() / 2);
  MusicInfo now;
  if (!(kept_ && kept_->Copy(rendered_ + shift_, out, now))) {
    if (kept_) {
      // Past what was kept: the player goes on from the kept position.
      player_->SetOrderRow(kept_->InfoAt(rendered_ + shift_));
      kept_ = nullptr;
    }
    player_->Render(kAudioRate, out);
    now = player_->Info();
  }
  rendered_ += frames;
  rendered_frames_.store(rendered_, std::memory_order_release);
  const std::uint32_t info = Pack(now);
  const std::uint64_t cell = static_cast<std::uint64_t>((rendered_ - 1) / kCellFrames);
  marks_[cell % kMarkSlots].store(((cell & 0xFFFFFFFF) << 32) | info, std::memory_order_release);
  latest_.store(info, std::memory_order_release);
}

void LiveSong::CatchUp() {
  std::lock_guard lock(mutex_);
  if (!player_) return;
  const std::int64_t target = follow_base_ + follow_->SampleAt(kAudioRate);
  while (rendered_ < target) {
    const std::int64_t frames =
        std::min<std::int64_t>(static_cast<std::int64_t>(discard_.size() / 2), target - rendered_);
    const std::int64_t before = rendered_;
    Render(std::span<std::int16_t>(discard_.data(), static_cast<std::size_t>(2 * frames)));
    follow_silent_ += rendered_ - before;
  }
}

std::int64_t LiveSong::Follow(const VirtualClock* clock) {
  const std::int64_t silent = follow_ ? follow_silent_ : 0;
  follow_ = clock;
  follow_silent_ = 0;
  if (clock) follow_base_ = rendered() - clock->SampleAt(kAudioRate);
  return silent;
}

std::int64_t LiveSong::PlayedFrames() {
  if (follow_) return follow_base_ + follow_->SampleAt(kAudioRate) + shift_;
  if (!clock_) return rendered() + shift_;
  return std::max<std::int64_t>(clock_->HeardFrame() + 1, 0) + shift_;
}

std::int64_t LiveSong::PlayKept(const KeptSong& kept, std::int64_t from) {
  std::lock_guard lock(mutex_);
  if (!player_) return 0;
  kept_ = &kept;
  // One frame is rendered here, the one before `from`, so that once the
  // output counts it as heard the song has played `from` frames and the
  // output goes on with frame `from` itself.
  shift_ = from - 1 - rendered_;
  floor_.store(Pack(kept.InfoAt(from)), std::memory_order_release);
  if (from >= 1) {
    Render(std::span<std::int16_t>(discard_.data(), 2));
  } else {
    ++rendered_;  // before the song's first frame: a frame of nothing
    rendered_frames_.store(rendered_, std::memory_order_release);
  }
  player_->SetTempoFactor(tempo_);
  if (tempo_ != 1) {
    // The kept samples are at the song's own tempo: the player goes on from
    // the kept position, at the factor.
    player_->SetOrderRow(kept.InfoAt(from));
    kept_ = nullptr;
  }
  return 1;
}

void LiveSong::SetPosition(std::int16_t n) {
  if (follow_) CatchUp();
  const std::int64_t heard =
      follow_ || !clock_ ? rendered() : std::max<std::int64_t>(clock_->HeardFrame() + 1, 0);
  std::lock_guard lock(mutex_);
  if (!player_) return;
  std::uint32_t info = 0;
  if (kept_) {
    // The kept song made this jump at about this point: it goes on from there.
    if (const std::optional<std::int64_t> at = kept_->JumpNear(n, heard + shift_, 2 * kAudioRate)) {
      shift_ = *at - rendered_;
      info = Pack(kept_->InfoAt(*at, true));
    } else {
      kept_ = nullptr;
    }
  }
  if (!kept_) {
    player_->SetPosition(n);
    info = Pack(player_->Info());
  }
  // What is queued but not yet heard now counts as the new position too.
  for (auto& m : marks_) {
    const std::uint64_t old = m.load(std::memory_order_relaxed);
    m.store((old & ~std::uint64_t{0xFFFFFFFF}) | info, std::memory_order_release);
  }
  floor_.store(info, std::memory_order_release);
  latest_.store(info, std::memory_order_release);
}

MusicInfo LiveSong::GetInfo() {
  if (follow_ && !stopped_.load(std::memory_order_acquire)) {
    // As a recording answers: the player as it stands at the clock.
    CatchUp();
    return Unpack(latest_.load(std::memory_order_acquire));
  }
  if (stopped_.load(std::memory_order_acquire) || !clock_)
    return Unpack(latest_.load(std::memory_order_acquire));
  const std::int64_t heard = clock_->HeardFrame();
  if (heard >= 0) {
    // Heard but not yet rendered (a clock a little ahead of the pulls): the
    // newest mark is the closest.
    if (heard >= rendered()) return Unpack(latest_.load(std::memory_order_acquire));
    const std::int64_t cell = heard / kCellFrames;
    const std::uint64_t mark =
        marks_[static_cast<std::size_t>(cell) % kMarkSlots].load(std::memory_order_acquire);
    if ((mark >> 32) == (static_cast<std::uint64_t>(cell) & 0xFFFFFFFF))
      return Unpack(static_cast<std::uint32_t>(mark));
  }
  return Unpack(floor_.load(std::memory_order_acquire));
}

bool LiveSong::Describe(MusicInfo at, int rows, SongDetails& details) {
  std::lock_guard lock(mutex_);
  if (!player_) return false;
  player_->Describe(at, rows, details);
  // Played from a kept copy, the player stands still: the kept run tells
  // the speed, tempo and levels where the song has been rendered to.
  if (kept_) {
    int speed = 0, tempo = 0;
    if (kept_->PlayingAt(rendered_ + shift_, speed, tempo, details.levels)) {
      details.speed = speed;
      details.tempo = tempo;
    } else {
      details.levels.assign(details.levels.size(), 0.0f);
    }
  }
  return true;
}

bool LiveSong::SetTempoFactor(double factor) {
  std::lock_guard lock(mutex_);
  return player_ && player_->SetTempoFactor(factor);
}

bool LiveSong::SetTempo(double factor) {
  if (!(factor >= 0.125 && factor <= 4.0)) return false;
  std::lock_guard lock(mutex_);
  tempo_ = factor;
  return player_ != nullptr;
}

void LiveSong::Stop() {
  std::lock_guard lock(mutex_);
  if (!player_) return;
  player_.reset();
  stopped_.store(true, std::memory_order_release);
}

std::unique_ptr<LiveSong> OpenLiveSong(const std::string& path, std::string& error) {
  std::unique_ptr<ModulePlayer> player = ModulePlayer::OpenFile(path, error);
  if (!player) return nullptr;
  return std::make_unique<LiveSong>(std::move(player));
}

}  // namespace intro
