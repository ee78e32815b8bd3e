// live_music.cpp -- the song on the default SDL2 audio device, or on a silent
// clock that renders and discards it in real time when there is no device,
// when the device will not open, with --no-sound, or when the device is lost
// during the run. Either way every order position and row comes on time.
//
// Threads: the device's callback (or the silent clock's thread) renders the
// song under mutex_; the show's thread takes mutex_ only in SetPosition and
// Stop. GetInfo reads atomics only: the marks that the renderer leaves for
// every 64-frame cell of output, and the time of the last callback.
//
// Latency model (device): callback k renders frames [R - N, R) at time t_k,
// N = the device buffer. The driver then holds `queued_` more buffers ahead of
// that one (0 for SDL's dummy and disk drivers, which sleep one buffer's time
// after each callback; 1 for a real device, double-buffered), so the frame at
// the DAC at time t >= t_k is
//   R - (1 + queued_) * N + min((t - t_k) * 48000, N - 1),
// and GetInfo reports the mark of the cell that holds it. Driver latency that
// SDL2 does not show (a sound server's own queue) is not counted.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "music/module_player.h"
#include "music/start.h"

namespace intro {
namespace {

constexpr int kRate = 48000;
constexpr int kDeviceFrames = 512;  // about 10 ms
constexpr std::int64_t kCellFrames = 64;
constexpr std::size_t kMarkSlots = 256;  // 16384 frames, far more than is queued
// No callback for this long: the device is taken as lost.
constexpr std::int64_t kStallNs = 300'000'000;
constexpr auto kSilentTick = std::chrono::milliseconds(2);

std::uint32_t Pack(MusicInfo info) { return (std::uint32_t{info.position} << 16) | info.row; }
MusicInfo Unpack(std::uint32_t v) {
  return {static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v & 0xFFFF)};
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// ALSA writes its own complaints to stderr (no card, unknown PCM); SDL loads
// the library by name, so setting the handler on the same library first
// keeps the console clean.
extern "C" void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void QuietAudioLogs() {
  SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
  static const bool quiet = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (!alsa) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(&DropAlsaMessage);
    return true;  // the library stays loaded, with its handler
  }();
  (void)quiet;
}

class LiveMusic;

// What the device's callback reaches the song through. A device whose thread
// has stopped calling back is never closed (closing joins that thread); its
// link then outlives the song with no owner, and the callback writes silence.
struct DeviceLink {
  std::mutex mutex;
  LiveMusic* owner = nullptr;
};

class LiveMusic final : public Music {
 public:
  explicit LiveMusic(std::unique_ptr<ModulePlayer> player) : player_(std::move(player)) {
    for (auto& m : marks_) m.store(~std::uint64_t{0}, std::memory_order_relaxed);
  }
  ~LiveMusic() override { Stop(); }

  // Opens the default device; false when there is none or it will not open.
  bool OpenDevice() {
    QuietAudioLogs();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    link_ = new DeviceLink;
    link_->owner = this;
    want.callback = &LiveMusic::Callback;
    want.userdata = link_;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      delete link_;
      link_ = nullptr;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool sleeping_driver =
        driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
    queued_ = sleeping_driver ? 0 : 1;
    buffer_frames_ = have.samples > 0 ? have.samples : kDeviceFrames;
    WriteTiming(NowNs(), 0);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  // From the given moment on (steady-clock ns), frame `frame` of the song is
  // taken as heard and the song is rendered and discarded in real time.
  void StartSilentClock(std::int64_t frame, std::int64_t at_ns) {
    silent_.store(true, std::memory_order_release);
    silent_thread_ = std::thread([this, frame, at_ns] { RunSilentClock(frame, at_ns); });
  }
  void StartSilentClock() { StartSilentClock(0, NowNs()); }

  void SetPosition(std::int16_t n) override {
    std::lock_guard lock(mutex_);
    if (!player_) return;
    player_->SetPosition(n);
    const std::uint32_t info = Pack(player_->Info());
    // What is queued but not yet heard now counts as the new position too.
    for (auto& m : marks_) {
      const std::uint64_t old = m.load(std::memory_order_relaxed);
      m.store((old & ~std::uint64_t{0xFFFFFFFF}) | info, std::memory_order_release);
    }
    floor_.store(info, std::memory_order_release);
    latest_.store(info, std::memory_order_release);
  }

  MusicInfo GetInfo() override {
    if (silent_.load(std::memory_order_acquire) || device_ == 0) {
      return Unpack(latest_.load(std::memory_order_acquire));
    }
    const auto [callback_ns, rendered] = ReadTiming();
    const std::int64_t now = NowNs();
    if (now - callback_ns > kStallNs || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
      FallBackToSilence();
      return Unpack(latest_.load(std::memory_order_acquire));
    }
    const std::int64_t n = buffer_frames_;
    const std::int64_t played = std::clamp<std::int64_t>((now - callback_ns) * kRate / 1'000'000'000,
                                                         0, n - 1);
    const std::int64_t dac = rendered - (1 + queued_) * n + played;
    if (dac >= 0) {
      const std::int64_t cell = dac / kCellFrames;
      const std::uint64_t mark = marks_[static_cast<std::size_t>(cell) % kMarkSlots].load(
          std::memory_order_acquire);
      if ((mark >> 32) == (static_cast<std::uint64_t>(cell) & 0xFFFFFFFF)) {
        return Unpack(static_cast<std::uint32_t>(mark));
      }
    }
    return Unpack(floor_.load(std::memory_order_acquire));
  }

  void Stop() override {
    if (stopped_.exchange(true)) return;
    // A device whose thread no longer calls back may never join; it is left
    // open rather than hang the shutdown.
    const bool alive = device_ != 0 && NowNs() - ReadTiming().first <= kStallNs;
    // Stop: the renderers let go of the song.
    lost_.store(true, std::memory_order_release);
    if (alive) SDL_PauseAudioDevice(device_, 1);
    {
      std::lock_guard lock(silent_mutex_);
      silent_stop_ = true;
    }
    silent_wake_.notify_all();
    if (silent_thread_.joinable()) silent_thread_.join();
    // Free.
    {
      std::lock_guard lock(mutex_);
      player_.reset();
    }
    // Close.
    if (alive) {
      SDL_CloseAudioDevice(device_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      delete link_;
    } else if (link_) {
      std::lock_guard lock(link_->mutex);
      link_->owner = nullptr;
    }
    link_ = nullptr;
  }

 private:
  static void Callback(void* link_pointer, Uint8* stream, int len) {
    DeviceLink& link = *static_cast<DeviceLink*>(link_pointer);
    std::lock_guard lock(link.mutex);
    if (link.owner) {
      link.owner->Fill(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(len) / 4);
    } else {
      std::memset(stream, 0, static_cast<std::size_t>(len));
    }
  }

  void Fill(std::int16_t* out, std::size_t frames) {
    if (lost_.load(std::memory_order_acquire)) {
      // The song has moved to the silent clock; this only shows the device lives.
      std::memset(out, 0, frames * 4);
      WriteTiming(NowNs(), callback_rendered_.load(std::memory_order_relaxed));
      return;
    }
    std::lock_guard lock(mutex_);
    if (!player_) {
      std::memset(out, 0, frames * 4);
      return;
    }
    std::size_t done = 0;
    while (done < frames) {
      const std::size_t piece = std::min<std::size_t>(
          static_cast<std::size_t>(kCellFrames - rendered_ % kCellFrames), frames - done);
      RenderPiece(std::span<std::int16_t>(out + 2 * done, 2 * piece));
      done += piece;
    }
    WriteTiming(NowNs(), rendered_);
  }

  // Renders up to one cell and leaves its mark. Caller holds mutex_.
  void RenderPiece(std::span<std::int16_t> out) {
    player_->Render(kRate, out);
    rendered_ += static_cast<std::int64_t>(out.size() / 2);
    const std::uint32_t info = Pack(player_->Info());
    const std::uint64_t cell = static_cast<std::uint64_t>((rendered_ - 1) / kCellFrames);
    marks_[cell % kMarkSlots].store(((cell & 0xFFFFFFFF) << 32) | info,
                                    std::memory_order_release);
    latest_.store(info, std::memory_order_release);
  }

  void RunSilentClock(std::int64_t start_frame, std::int64_t start_ns) {
    auto next = std::chrono::steady_clock::now();
    std::array<std::int16_t, 2 * kCellFrames> discard{};
    for (;;) {
      {
        std::unique_lock wait(silent_mutex_);
        if (silent_wake_.wait_until(wait, next, [this] { return silent_stop_; })) return;
      }
      next += kSilentTick;
      const std::int64_t target = start_frame + (NowNs() - start_ns) * kRate / 1'000'000'000;
      std::lock_guard lock(mutex_);
      while (player_ && rendered_ < target) {
        const std::int64_t piece =
            std::min(kCellFrames - rendered_ % kCellFrames, target - rendered_);
        RenderPiece(std::span<std::int16_t>(discard.data(), static_cast<std::size_t>(2 * piece)));
      }
    }
  }

  // Once: the device went away or stopped calling back. The silent clock
  // carries the song on from the frame that was at the DAC at the last
  // callback, so the time the device was silent is not lost to the show.
  void FallBackToSilence() {
    if (fell_back_.exchange(true)) return;
    lost_.store(true, std::memory_order_release);
    const auto [callback_ns, rendered] = ReadTiming();
    StartSilentClock(std::max<std::int64_t>(0, rendered - (1 + queued_) * buffer_frames_),
                     callback_ns);
  }

  // The callback's time and the frames rendered by then, written by the
  // callback and read by GetInfo without a lock (a sequence lock).
  void WriteTiming(std::int64_t ns, std::int64_t rendered) {
    const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
    sequence_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    callback_ns_.store(ns, std::memory_order_relaxed);
    callback_rendered_.store(rendered, std::memory_order_relaxed);
    sequence_.store(s + 2, std::memory_order_release);
  }

  std::pair<std::int64_t, std::int64_t> ReadTiming() const {
    for (;;) {
      const std::uint32_t s1 = sequence_.load(std::memory_order_acquire);
      const std::int64_t ns = callback_ns_.load(std::memory_order_relaxed);
      const std::int64_t rendered = callback_rendered_.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      const std::uint32_t s2 = sequence_.load(std::memory_order_relaxed);
      if (s1 == s2 && (s1 & 1) == 0) return {ns, rendered};
    }
  }

  std::mutex mutex_;  // the song: player_ and rendered_
  std::unique_ptr<ModulePlayer> player_;
  std::int64_t rendered_ = 0;  // frames rendered since the start

  std::array<std::atomic<std::uint64_t>, kMarkSlots> marks_;  // (cell << 32) | info
  std::atomic<std::uint32_t> latest_{0};  // info after the last rendered cell
  std::atomic<std::uint32_t> floor_{0};   // info before the first mark: start or jump

  SDL_AudioDeviceID device_ = 0;
  DeviceLink* link_ = nullptr;  // owned here unless the device is left open
  int queued_ = 1;
  std::int64_t buffer_frames_ = kDeviceFrames;
  std::atomic<std::uint32_t> sequence_{0};
  std::atomic<std::int64_t> callback_ns_{0};
  std::atomic<std::int64_t> callback_rendered_{0};

  std::atomic<bool> lost_{false};  // the callback writes silence, song untouched
  std::atomic<bool> silent_{false};
  std::atomic<bool> fell_back_{false};
  std::atomic<bool> stopped_{false};

  std::thread silent_thread_;
  std::mutex silent_mutex_;
  std::condition_variable silent_wake_;
  bool silent_stop_ = false;
};

}  // namespace

MusicStart StartMusic(const std::string& path, const LiveMusicOptions& options) {
  MusicStart start;
  std::unique_ptr<ModulePlayer> player = ModulePlayer::OpenFile(path, start.error);
  if (!player) return start;
  auto music = std::make_unique<LiveMusic>(std::move(player));
  if (!options.sound || !music->OpenDevice()) music->StartSilentClock();
  start.music = std::move(music);
  return start;
}

}  // namespace intro
