/*
 * Renders the song once per channel, each pass going through WavSink into one scratch file that is
 * renamed if the channel sounds and removed if not. The first failure in the loop ends it; stems
 * already renamed stay on disk, and written counts them.
 */
#include "main/stems_main.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/timing.h"
#include "record/wav_writer.h"

namespace intro {
namespace {

class WavSink final : public AudioSink {
 public:
  explicit WavSink(WavWriter& wav) : wav_(wav) {}
  void Write(std::span<const std::int16_t> interleaved_stereo) override { wav_.Write(interleaved_stereo); }

 private:
  WavWriter& wav_;
};

}  // namespace

bool WriteStems(const std::string& dir, const std::string& module, const SongRun& run,
                std::int64_t first, std::int64_t frames, int& written, std::string& error) {
  namespace fs = std::filesystem;
  written = 0;
  const fs::path stems = fs::path(dir) / "stems";
  std::error_code ec;
  // A folder that already exists is no error, but dir itself must exist: only the last level is
  // made.
  fs::create_directory(stems, ec);
  if (ec) {
    error = stems.string() + ": cannot make the folder: " + ec.message();
    return false;
  }
  const int channels = ModuleChannels(module, error);
  for (int c = 0; c < channels; ++c) {
    // Written aside first: only a channel that sounds keeps its file.
    const fs::path part = stems / ".stem.part";
    WavWriter wav;
    if (!wav.Open(part.string(), kAudioRate, 2)) {
      error = wav.error();
      return false;
    }
    WavSink sink(wav);
    Stem stem;
    const bool rendered = RenderStem(module, run, c, first, frames, sink, stem, error);
    // Closed even after a failed render, so the file is finished before it is renamed or removed.
    const bool closed = wav.Close();
    if (!rendered || !closed) {
      if (rendered) error = wav.error();
      fs::remove(part, ec);
      return false;
    }
    if (!stem.sounds) {
      fs::remove(part, ec);
      continue;
    }
    char number[16];
    // Silent channels leave gaps: with c = 1 silent, the names go from 01- to 03-.
    std::snprintf(number, sizeof number, "%02d-", c + 1);
    const fs::path name = stems / (number + SafeFileName(stem.name) + ".wav");
    fs::rename(part, name, ec);
    if (ec) {
      error = name.string() + ": cannot write: " + ec.message();
      fs::remove(part, ec);
      return false;
    }
    ++written;
  }
  return true;
}

}  // namespace intro
