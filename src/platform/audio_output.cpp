// audio_output.cpp -- the sound device and the silent clock behind AudioOutput.
#include "platform/audio_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "base/timing.h"

namespace intro {

std::int64_t EstimateHeardFrame(std::int64_t pulled, std::int64_t elapsed_ns,
                                std::int64_t buffer_frames, int queued_buffers, int rate) {
  const std::int64_t n = std::max<std::int64_t>(buffer_frames, 1);
  const std::int64_t played =
      std::clamp<std::int64_t>(std::max<std::int64_t>(elapsed_ns, 0) * rate / 1'000'000'000, 0, n - 1);
  return pulled - (1 + queued_buffers) * n + played;
}

void ApplyVolume(std::span<std::int16_t> samples, int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == 100) return;
  // sample * percent^2 / 10000, exactly: the product fits 32 bits (at most
  // 32768 * 10000), and the division truncates towards zero after half the
  // divisor has been added away from zero.
  const int gain = percent * percent;
  for (std::int16_t& sample : samples) {
    const int scaled = sample * gain;
    sample = static_cast<std::int16_t>((scaled >= 0 ? scaled + 5000 : scaled - 5000) / 10000);
  }
}

namespace {

constexpr int kDeviceFrames = 512;  // about 10 ms
// No callback for this long: the device is taken as lost.
constexpr std::int64_t kStallNs = 300'000'000;
constexpr std::int64_t kSilentPieceFrames = 1024;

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
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set) set(&DropAlsaMessage);
  // The library stays loaded, with its handler.
}

// Keeps time for a song that nobody hears: from start_ns on, frame
// start_frame + (t - start_ns) * rate is heard at time t. The source is
// pulled (and the samples thrown away) when the show asks where the song is
// heard, up to that frame: the answers are those of a source pulled in real
// time, and nothing wakes up to keep time in between. Pulls continue the
// count at `pulled`. Used on the show's thread only, as HeardFrame is.
class SilentClock {
 public:
  SilentClock(AudioSource& source, std::int64_t pulled, std::int64_t start_frame,
              std::int64_t start_ns)
      : source_(source), start_frame_(start_frame), start_ns_(start_ns), pulled_(pulled) {}

  void Stop() { stopped_ = true; }

  // Frames pulled so far; after Stop, all it will ever pull.
  std::int64_t pulled() const { return pulled_; }

  // The frame heard now; never past the last one pulled.
  std::int64_t HeardFrame() {
    const std::int64_t target = Target(NowNs());
    if (!stopped_) PullTo(target);
    return std::min(target, pulled_) - 1;
  }

 private:
  std::int64_t Target(std::int64_t now) const {
    return start_frame_ + std::max<std::int64_t>(now - start_ns_, 0) * kAudioRate / 1'000'000'000;
  }

  void PullTo(std::int64_t target) {
    while (pulled_ < target) {
      const std::int64_t piece = std::min<std::int64_t>(kSilentPieceFrames, target - pulled_);
      source_.Pull(std::span<std::int16_t>(discard_.data(), static_cast<std::size_t>(2 * piece)));
      pulled_ += piece;
    }
  }

  AudioSource& source_;
  const std::int64_t start_frame_;
  const std::int64_t start_ns_;
  std::int64_t pulled_;
  bool stopped_ = false;
  std::array<std::int16_t, 2 * kSilentPieceFrames> discard_{};
};

// What the device's callback reaches the source through. A device whose
// thread has stopped calling back is never closed (closing joins that
// thread); its link then outlives the output with no source, and the
// callback writes silence.
struct DeviceLink {
  std::mutex mutex;
  AudioSource* source = nullptr;
  std::atomic<bool> lost{false};  // the silent clock has taken over: silence only
  std::atomic<bool> held{false};  // the output is held: silence, nothing pulled
  std::atomic<int> volume{100};   // percent, applied to what is pulled
  // The callback's time and the frames pulled by then, written by the
  // callback and read by the show's thread without a lock (a sequence lock).
  std::atomic<std::uint32_t> sequence{0};
  std::atomic<std::int64_t> callback_ns{0};
  std::atomic<std::int64_t> pulled{0};

  void WriteTiming(std::int64_t ns, std::int64_t frames) {
    const std::uint32_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    callback_ns.store(ns, std::memory_order_relaxed);
    pulled.store(frames, std::memory_order_relaxed);
    sequence.store(s + 2, std::memory_order_release);
  }

  std::pair<std::int64_t, std::int64_t> ReadTiming() const {
    for (;;) {
      const std::uint32_t s1 = sequence.load(std::memory_order_acquire);
      const std::int64_t ns = callback_ns.load(std::memory_order_relaxed);
      const std::int64_t frames = pulled.load(std::memory_order_relaxed);
      std::atomic_thread_fence(std::memory_order_acquire);
      const std::uint32_t s2 = sequence.load(std::memory_order_relaxed);
      if (s1 == s2 && (s1 & 1) == 0) return {ns, frames};
    }
  }
};

class Output final : public AudioOutput {
 public:
  explicit Output(AudioSource& source) : source_(source) {}
  ~Output() override { Close(); }

  // Opens the default device and starts it; false, with SDL's reason, when
  // there is none or it will not open.
  bool OpenDevice(std::string& error, bool held) {
    QuietAudioLogs();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceFrames;
    link_ = new DeviceLink;
    link_->source = &source_;
    want.callback = &Output::Callback;
    want.userdata = link_;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      error = SDL_GetError();
      if (error.empty()) error = "the default device will not open";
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
    link_->WriteTiming(NowNs(), 0);
    link_->held.store(held, std::memory_order_release);
    held_ = held;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void StartSilent(std::int64_t pulled, std::int64_t start_frame, std::int64_t start_ns) {
    silent_clock_ = std::make_unique<SilentClock>(source_, pulled, start_frame, start_ns);
    silent_.store(true, std::memory_order_release);
  }

  // The silent clock, held from the start: nothing pulled yet.
  void StartSilentHeld() {
    silent_pulled_ = 0;
    held_ = true;
    silent_.store(true, std::memory_order_release);
  }

  std::int64_t HeardFrame() override {
    std::int64_t frame = 0;
    if (closed_ || held_) {
      frame = heard_;
    } else if (silent_.load(std::memory_order_acquire)) {
      frame = silent_clock_->HeardFrame();
    } else {
      const auto [callback_ns, pulled] = link_->ReadTiming();
      const std::int64_t now = NowNs();
      if (now - callback_ns > kStallNs || SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
        FallBackToSilence();
        frame = silent_clock_->HeardFrame();
      } else {
        frame = EstimateHeardFrame(pulled + skipped_, now - callback_ns, buffer_frames_, queued_,
                                   kAudioRate);
      }
    }
    heard_ = std::max(heard_, frame);
    return heard_;
  }

  void Hold(bool held) override {
    if (closed_ || held == held_) return;
    if (held) {
      HeardFrame();  // where it holds; a lost device is noticed here, before the hold
      held_ = true;
      if (silent_.load(std::memory_order_acquire)) {
        silent_clock_->Stop();
        silent_pulled_ = silent_clock_->pulled();
        silent_clock_.reset();
      } else {
        link_->held.store(true, std::memory_order_release);
      }
    } else {
      held_ = false;
      released_ns_ = NowNs();
      if (silent_.load(std::memory_order_acquire))
        StartSilent(silent_pulled_, silent_pulled_, released_ns_);
      else
        link_->held.store(false, std::memory_order_release);
    }
  }

  void Skip(std::int64_t frames) override {
    if (closed_ || !held_ || frames <= 0) return;
    if (silent_.load(std::memory_order_acquire)) {
      silent_pulled_ += frames;
      heard_ = std::max(heard_, silent_pulled_ - 1);
    } else {
      // A callback that was under way as the hold began may still add its
      // pull to the count: the heard frame is then a little behind, never ahead.
      skipped_ += frames;
      heard_ = std::max(heard_, link_->ReadTiming().second + skipped_ - 1);
    }
  }

  void SetVolume(int percent) override {
    if (link_) link_->volume.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    if (silent_clock_) silent_clock_->Stop();
    if (device_ == 0) return;
    const bool alive = NowNs() - link_->ReadTiming().first <= kStallNs;
    if (alive) {
      SDL_PauseAudioDevice(device_, 1);
      SDL_CloseAudioDevice(device_);
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      delete link_;
    } else {
      std::lock_guard lock(link_->mutex);
      link_->source = nullptr;
    }
    link_ = nullptr;
    device_ = 0;
  }

  bool silent() const override { return silent_.load(std::memory_order_acquire); }

 private:
  static void Callback(void* link_pointer, Uint8* stream, int len) {
    DeviceLink& link = *static_cast<DeviceLink*>(link_pointer);
    std::lock_guard lock(link.mutex);
    const std::size_t frames = static_cast<std::size_t>(len) / 4;
    const std::int64_t pulled = link.pulled.load(std::memory_order_relaxed);
    if (link.source && !link.lost.load(std::memory_order_acquire) &&
        !link.held.load(std::memory_order_acquire)) {
      const std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(stream), 2 * frames);
      link.source->Pull(out);
      ApplyVolume(out, link.volume.load(std::memory_order_relaxed));
      link.WriteTiming(NowNs(), pulled + static_cast<std::int64_t>(frames));
    } else {
      // Held, or the song has moved to the silent clock; this only shows the
      // device lives.
      std::memset(stream, 0, static_cast<std::size_t>(len));
      link.WriteTiming(NowNs(), pulled);
    }
  }

  // Once: the device went away or stopped calling back. The silent clock
  // carries the song on from the frame that was heard at the last callback,
  // so the time the device was silent is not lost to the show.
  void FallBackToSilence() {
    link_->lost.store(true, std::memory_order_release);
    // A callback under way finishes its pull first, unless it is the one that
    // hangs: then its count is taken as it stands.
    std::unique_lock settle(link_->mutex, std::try_to_lock);
    const auto [callback_ns, device_pulled] = link_->ReadTiming();
    const std::int64_t pulled = device_pulled + skipped_;
    // Time spent held is not time the song played.
    StartSilent(pulled, std::max<std::int64_t>(0, pulled - (1 + queued_) * buffer_frames_),
                std::max(callback_ns, released_ns_));
  }

  AudioSource& source_;
  SDL_AudioDeviceID device_ = 0;
  DeviceLink* link_ = nullptr;  // owned here unless the device is left open
  int queued_ = 1;
  std::int64_t buffer_frames_ = kDeviceFrames;
  std::unique_ptr<SilentClock> silent_clock_;
  std::atomic<bool> silent_{false};
  std::int64_t heard_ = -1;  // never goes back
  bool closed_ = false;
  bool held_ = false;
  std::int64_t skipped_ = 0;        // device: frames rendered elsewhere while held
  std::int64_t silent_pulled_ = 0;  // silent clock: its count while held
  std::int64_t released_ns_ = 0;    // the last release of a hold
};

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::Start(AudioSource& source, bool sound,
                                                std::string& device_error, bool held) {
  device_error.clear();
  auto output = std::make_unique<Output>(source);
  if (!sound || !output->OpenDevice(device_error, held)) {
    if (held)
      output->StartSilentHeld();
    else
      output->StartSilent(0, 0, NowNs());
  }
  return output;
}

}  // namespace intro
