// record_main.cpp -- `intro --record DIR` / `--video FILE`: the checks made
// before anything is written, the opening of the folder and the video, the
// show recorded into them (RunRecordedShow), and the summary at the end.
#include "main/record_main.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "base/exit_code.h"
#include "main/module_hint.h"
#include "main/stems_main.h"
#include "music/kept_song.h"
#include "run/recorded_show.h"
#include "run/sequence.h"
#include "music/module_player.h"
#include "platform/signals.h"
#include "record/record_folder.h"
#include "record/recorder.h"
#include "record/video_writer.h"

namespace intro {
namespace {

// Quoted for a POSIX shell when it holds anything but plain path characters.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-./+,:@") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// 70, 29.97: the rate as it was given (six decimals at most).
std::string RateText(FrameRate rate) {
  std::ostringstream s;
  s.precision(12);
  s << rate.value();
  return s.str();
}

// What ffmpeg takes for -framerate: 70, or 2997/100 exactly.
std::string RateFraction(FrameRate rate) {
  return rate.den == 1 ? std::to_string(rate.num)
                       : std::to_string(rate.num) + "/" + std::to_string(rate.den);
}

// "DIR", "FILE" or "DIR and FILE", shell-quoted.
std::string Where(const std::optional<std::string>& dir, const std::optional<std::string>& video) {
  std::string where;
  if (dir) where = ShellWord(*dir);
  if (dir && video) where += " and ";
  if (video) where += ShellWord(*video);
  return where;
}

// The video writer as the recorder's video sink.
class WriterSink final : public VideoSink {
 public:
  explicit WriterSink(VideoWriter& writer) : writer_(writer) {}
  bool WriteFrame(std::span<const std::uint8_t, kScreenBytes> indices,
                  const RgbPalette& palette) override {
    return writer_.WriteFrame(indices, palette);
  }
  bool WriteAudio(std::span<const std::int16_t> interleaved_stereo) override {
    return interleaved_stereo.empty() || writer_.WriteAudio(interleaved_stereo);
  }
  bool failed() const override { return writer_.failed(); }
  std::int64_t frames_stored() const override { return writer_.frames_on_disk(); }
  std::int64_t End(std::int64_t frames, std::string& error) override {
    writer_.Close(error, frames);
    return writer_.frames_kept();
  }

 private:
  VideoWriter& writer_;
};

// The checks made before anything is made: the video's name says its kind,
// and no file of that name is there yet. kExitOk, or the exit code after the message.
int CheckVideoName(const RecordOptions& options, std::optional<VideoWriter::Kind>& kind) {
  if (!options.video) return kExitOk;
  kind = VideoWriter::KindForPath(*options.video);
  if (!kind) {
    std::cerr << "intro: --video takes " << VideoWriter::kNamesTaken << ", not '" << *options.video
              << "'\n";
    return kExitUsage;
  }
  if (*kind == VideoWriter::Kind::Mkv && (options.video_size || options.crf)) {
    std::cerr << "intro: " << (options.crf ? "--crf" : "--video-size")
              << " is for an .mp4; an .mkv is lossless at 320x200\n"
              << "Try 'intro --help' for more information.\n";
    return kExitUsage;
  }
  if (*kind == VideoWriter::Kind::Mkv && options.look == Look::Crt) {
    std::cerr << "intro: --look crt is for an .mp4; an .mkv holds the exact 320x200 frames\n"
              << "Try 'intro --help' for more information.\n";
    return kExitUsage;
  }
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(*options.video, ec))) {
    std::cerr << "intro: " << *options.video << " exists; a video is written into a new file\n";
    return kExitUsage;
  }
  return kExitOk;
}

// Where a recording goes: the folder and its files, the video.
struct Outputs {
  RecordDir dir;
  std::optional<std::string> dir_name;  // as made, for messages
  std::optional<RecordFolder> folder;
  VideoWriter video;
  bool video_open = false;
  WriterSink video_sink{video};
  std::optional<std::string> video_path;

  RecordSinks sinks() {
    RecordSinks sinks = folder ? folder->sinks() : RecordSinks{};
    if (video_open) sinks.video = &video_sink;
    return sinks;
  }
  // A recording that holds nothing is not left behind.
  void Discard() {
    folder.reset();
    if (dir_name) dir.Discard();
    if (video_open) {
      std::string ignored;
      video.Close(ignored);
      std::error_code ec;
      std::filesystem::remove(*video_path, ec);
      video_open = false;
    }
  }
};

// The opening: the folder (made or taken empty), its files, then the video.
// kExitOk, or the exit code after the message, with nothing left behind.
int OpenOutputs(const RecordOptions& options, std::optional<VideoWriter::Kind> kind,
                Outputs& outputs) {
  std::string error;
  if (options.dir) {
    switch (outputs.dir.Prepare(*options.dir, error)) {
      case RecordDir::Status::Ready: break;
      case RecordDir::Status::Refused:
        std::cerr << "intro: " << error << '\n';
        return kExitUsage;
      case RecordDir::Status::Failed:
        std::cerr << "intro: " << error << '\n';
        return kExitFailed;
    }
    outputs.dir_name = outputs.dir.path().string();
    RecordFolderSettings folder;
    folder.dir = outputs.dir.path();
    if (!outputs.folder.emplace(folder).Open(error)) {
      outputs.Discard();
      std::cerr << "intro: " << error << '\n';
      return kExitFailed;
    }
  }
  if (options.video) {
    outputs.video_path = *options.video;
    VideoTuning tuning;
    if (options.video_size) tuning.size = *options.video_size;
    if (options.crf) tuning.crf = *options.crf;
    // Both sizes have room for the beam lines: Auto draws them too.
    if (options.look)
      tuning.crt = *kind == VideoWriter::Kind::Mp4 &&
                   UsesCrt(*options.look, tuning.size == VideoSize::k3200x2400 ? 2400 : 1200);
    switch (outputs.video.Open(*options.video, *kind, static_cast<int>(options.fps.num),
                               static_cast<int>(options.fps.den), error, tuning)) {
      case VideoWriter::Opened::Ok: outputs.video_open = true; break;
      case VideoWriter::Opened::Exists:
        outputs.Discard();
        std::cerr << "intro: " << error << '\n';
        return kExitUsage;
      case VideoWriter::Opened::Failed:
        outputs.Discard();
        std::cerr << "intro: " << error << '\n';
        return kExitFailed;
    }
  }
  return kExitOk;
}

// The summary: what was recorded and where, or why nothing was; the exit code.
int Summarize(const RecordOptions& options, const RecordedShow& run, std::int64_t show_frames,
              TimeOfDay seed, Outputs& outputs) {
  const CaptureResult& result = run.result;
  const int code = run.code;
  const bool signalled = run.interrupted;
  if (!run.music_started) {
    // RunShow has told why: a module that does not play. No recording is left.
    outputs.Discard();
    return code;
  }
  const std::string where = Where(outputs.dir_name, options.video);

  if (result.stop == CaptureStop::WriteError) {
    if (result.frames == 0) {
      outputs.Discard();
      std::cerr << "intro: " << result.error << "; the recording stopped before its first "
                << "frame was whole on disk; nothing was kept\n";
    } else {
      std::cerr << "intro: " << result.error << "; the recording stopped after frame "
                << result.frames << ", kept in " << where << '\n';
    }
    return kExitFailed;
  }
  if (result.stop == CaptureStop::Endless || result.stop == CaptureStop::Backstop) {
    std::cerr << CannotEndLine(result, where) << '\n';
    if (result.frames == 0) outputs.Discard();
    return kExitFailed;
  }
  if (result.frames == 0) {
    outputs.Discard();
    if (signalled) {
      std::cerr << "intro: stopped by a signal before the first frame; nothing was recorded\n";
      return ExitCodeAfterSignal(code);
    }
    if (code != kExitOk) return code;  // RunShow has told why
    const std::optional<ShowPoint>& from = options.from;
    const std::string to = options.to ? options.to->text : std::string();
    if (from && from->is_scene() && !result.from_scene_came)
      std::cerr << "intro: --from " << from->text << ": that scene never began; the show "
                << "ended at " << FormatShowTime(result.show_seconds) << "; nothing was recorded\n";
    else if (from && !from->is_scene() && result.stop != CaptureStop::ReachedTo &&
             (!options.to || Earlier(ShowTime{show_frames, kRecordFps}, from->time)))
      std::cerr << "intro: --from " << from->text << " is past the show's end at "
                << FormatShowTime(result.show_seconds) << "; nothing was recorded\n";
    else if (from)
      std::cerr << "intro: no output frame falls between --from " << from->text << " and --to "
                << to << " at " << RateText(options.fps) << " fps; nothing was recorded\n";
    else  // --to before the first output frame
      std::cerr << "intro: no output frame falls before --to " << to << " at "
                << RateText(options.fps) << " fps; nothing was recorded\n";
    return kExitFailed;
  }

  std::cerr << "intro: recorded " << result.frames << " frames (";
  if (options.from || options.to)
    std::cerr << FormatShowTime(result.first_time) << " to " << FormatShowTime(result.last_time)
              << " of the show";
  else
    std::cerr << FormatShowTime(result.last_time);
  std::cerr << " at " << RateText(options.fps) << " fps, seed " << SeedText(seed) << ") into "
            << where << (signalled ? ", cut short by a signal" : "");
  if (options.dir && !options.video) {
    const std::string d = ShellWord(*outputs.dir_name);
    std::cerr << "; make a video with --video FILE (.mp4 or .mkv), or with:\n"
              << "  ffmpeg -framerate " << RateFraction(options.fps) << " -i " << d
              << "/frames/%06d.png -i " << d
              << "/audio.wav -vf scale=1600:1200:flags=neighbor -c:v libx264 -pix_fmt yuv420p"
                 " -c:a aac -shortest intro.mp4\n";
  } else {
    std::cerr << '\n';
  }
  return ExitCodeAfterSignal(code);
}

// A --from the show never reaches (a time past its end, a scene that never
// begins) or an excerpt without an output frame is refused before anything is made:
// the show is run once without outputs up to its first kept frame, which
// costs a fraction of a second. The exit code after the message, or none
// when the recording can go on.
std::optional<int> RefuseUnreachedFrom(const RecordOptions& options, TimeOfDay seed,
                                       const std::string& music_error_hint) {
  VirtualClock clock;
  CaptureSettings settings;
  settings.fps = options.fps;
  settings.from = options.from;
  settings.to = options.to;
  Recorder probe(clock, settings);
  std::string error;
  if (!probe.Open(error)) return {};  // the recording itself tells
  RecordedShowSetup setup;
  setup.seed = seed;
  setup.module = options.module;
  setup.music_error_hint = music_error_hint;
  std::ostringstream unseen;  // the show's lines belong to the recording's run
  setup.out = &unseen;
  setup.err = &unseen;
  setup.quit = [&probe] { return QuitSignal() != 0 || probe.frames() > 0; };
  const RecordedShow run = RunRecordedShow(probe, setup);
  if (QuitSignal() != 0) {
    std::cerr << "intro: stopped by a signal before the first frame; nothing was recorded\n";
    return ExitCodeAfterSignal(run.code);
  }
  const CaptureStop stop = run.result.stop;
  if (!run.music_started || run.result.frames > 0 ||
      (stop != CaptureStop::ShowEnded && stop != CaptureStop::ReachedTo))
    return {};
  Outputs none;
  return Summarize(options, run, clock.frames, seed, none);
}

}  // namespace

int RunRecording(const RecordOptions& options) {
  std::optional<VideoWriter::Kind> kind;
  if (const int refused = CheckVideoName(options, kind)) return refused;
  // A module that cannot be played is told before any file is made.
  const std::string music_error_hint =
      options.module_hint.empty() ? ModuleHint(options.module) : options.module_hint;
  // The module opened for that check is the one the show plays.
  std::string music_error;
  std::unique_ptr<ModulePlayer> player = ModulePlayer::OpenFile(options.module, music_error);
  if (!player) {
    ReportMusicError(std::cerr, music_error, music_error_hint);
    return kExitFailed;
  }
  // Without --seed the clock seeds the stripes; the summary names the seed so
  // that the same recording can be made again.
  const TimeOfDay seed = options.seed ? *options.seed : LocalTimeOfDay();
  if (options.from || options.to)
    if (const std::optional<int> refused = RefuseUnreachedFrom(options, seed, music_error_hint))
      return *refused;
  Outputs outputs;
  if (const int failed = OpenOutputs(options, kind, outputs)) return failed;

  VirtualClock clock;  // the show's own clock: kRecordFps frames a second
  CaptureSettings settings;
  settings.sinks = outputs.sinks();
  settings.fps = options.fps;
  settings.from = options.from;
  settings.to = options.to;
  std::string error;
  Recorder recorder(clock, settings, isatty(STDERR_FILENO) ? &std::cerr : nullptr);
  if (!recorder.Open(error)) {
    recorder.Finish(false);
    outputs.Discard();
    std::cerr << "intro: " << error << '\n';
    return kExitFailed;
  }

  RecordedShowSetup setup;
  setup.seed = seed;
  setup.module = options.module;
  setup.music_error_hint = music_error_hint;
  // For --stems: the song's renders and jumps, to play it again channel by
  // channel (the positions only: no samples are kept).
  KeptSong kept;
  SongRun song_run;
  song_run.kept = &kept;
  std::optional<RunNotingSink> noting;
  setup.start_music = [&](const VirtualClock& show_clock, AudioSink& sink) {
    KeptSong* keep = nullptr;
    AudioSink* to = &sink;
    if (options.stems) {
      kept = KeptSong{};
      song_run.renders.clear();
      to = &noting.emplace(sink, song_run);
      keep = &kept;
    }
    if (!player) return StartRecordedMusic(options.module, show_clock, *to, keep);
    return StartRecordedMusic(std::move(player), show_clock, *to, keep);
  };
  setup.quit = [] { return QuitSignal() != 0; };
  // The recorder's Finish ends the video too, with the frames it kept.
  RecordedShow run = RunRecordedShow(recorder, setup);
  if (outputs.video_open && run.result.frames > 0) outputs.video_open = false;
  if (options.stems && run.music_started && run.result.frames > 0 && !run.interrupted &&
      run.result.stop != CaptureStop::WriteError && QuitSignal() == 0) {
    int written = 0;
    if (!WriteStems(*outputs.dir_name, options.module, song_run, run.result.audio_first,
                    run.result.audio_frames, written, error)) {
      std::cerr << "intro: " << error << "; the stems are not complete\n";
      Summarize(options, run, clock.frames, seed, outputs);
      return kExitFailed;
    }
  }
  return Summarize(options, run, clock.frames, seed, outputs);
}

}  // namespace intro
