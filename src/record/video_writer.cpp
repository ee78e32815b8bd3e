// video_writer.cpp -- the VideoWriter the program sees, which knows nothing of
// FFmpeg: it finds its encoder linked in (the tests, the benchmarks) or loads
// the module intro-video.so that holds it, from beside the program (a build
// tree) or from ../lib/intro (an install), the first time a video is opened.
#include "record/video_writer.h"

#include <dlfcn.h>

#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include "record/video_encoder.h"

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer sees the memset and memcpy calls of the FFmpeg libraries'
// worker threads (its interceptors catch them) but not the atomics, compiled
// without it, that order those threads: every such report is a false one. The
// libraries' own code is not checked in any case; ours still is.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libavcodec.so\n"
         "called_from_lib:libavformat.so\n"
         "called_from_lib:libavutil.so\n"
         "called_from_lib:libx264.so\n";
}
#endif

// Present when the encoder is linked in; otherwise it comes from the module.
extern "C" intro::VideoEncoder* IntroNewVideoEncoder() __attribute__((weak));

namespace intro {
namespace {
namespace fs = std::filesystem;

using NewEncoderFn = VideoEncoder* (*)();

struct Loaded {
  NewEncoderFn make = nullptr;
  std::string error;  // why it could not be loaded
};

// Loaded once and never unloaded: the encoders' code lives there.
const Loaded& LoadEncoderModule() {
  static const Loaded loaded = [] {
    Loaded l;
    if (IntroNewVideoEncoder) {
      l.make = IntroNewVideoEncoder;
      return l;
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const fs::path dir = ec ? fs::path(".") : exe.parent_path();
    std::string reasons;
    for (const fs::path& path : {dir / "intro-video.so", dir / ".." / "lib" / "intro" / "intro-video.so"}) {
      if (!fs::exists(path, ec)) continue;
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!handle) {
        reasons = dlerror();
        continue;
      }
      if (auto* make = reinterpret_cast<NewEncoderFn>(dlsym(handle, "IntroNewVideoEncoder"))) {
        l.make = make;
        return l;
      }
      reasons = path.string() + " has no video encoder";
    }
    l.error = "cannot load the video encoder: " +
              (reasons.empty() ? (dir / ".." / "lib" / "intro" / "intro-video.so").lexically_normal().string() +
                                     " is missing"
                               : reasons);
    return l;
  }();
  return loaded;
}

}  // namespace

VideoWriter::VideoWriter() = default;

VideoWriter::~VideoWriter() {
  std::string ignored;
  Close(ignored);
}

VideoWriter::Opened VideoWriter::Open(const std::string& path, Kind kind, int fps_num, int fps_den,
                                      std::string& error, const VideoTuning& tuning) {
  std::string ignored;
  Close(ignored);
  kept_ = 0;
  if (!impl_) {
    const Loaded& loaded = LoadEncoderModule();
    if (!loaded.make) {
      error = path + ": " + loaded.error;
      return Opened::Failed;
    }
    impl_.reset(loaded.make());
  }
  return impl_->Open(path, kind, fps_num, fps_den, error, tuning);
}

bool VideoWriter::WriteFrame(std::span<const std::uint8_t, kScreenBytes> indices,
                             const RgbPalette& palette) {
  return impl_ && impl_->WriteFrame(indices, palette);
}

bool VideoWriter::WriteAudio(std::span<const std::int16_t> interleaved_stereo) {
  return impl_ && impl_->WriteAudio(interleaved_stereo);
}

bool VideoWriter::failed() const { return impl_ && impl_->failed(); }

std::int64_t VideoWriter::frames_on_disk() const { return impl_ ? impl_->frames_on_disk() : kept_; }

bool VideoWriter::Close(std::string& error, std::int64_t at_most) {
  if (!impl_) return true;
  const bool ok = impl_->Close(error, at_most);
  kept_ = impl_->frames_kept();
  return ok;
}

}  // namespace intro
