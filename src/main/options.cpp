#include "main/options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/timing.h"
#include "show/show_time.h"

namespace intro {

std::string Usage() {
  char rate[16];
  std::snprintf(rate, sizeof rate, "%g", kVgaRefreshHz);
  std::string text =
    "Usage: intro [OPTION]...\n"
    "A 320x200 256-colour demo intro timed by its S3M soundtrack.\n"
    "Plays brutku.s3m from the current directory, else the copy installed with the\n"
    "program. Hold ESC to cut a scene short.\n"
    "\n"
    "  --fullscreen         start in fullscreen (F11 or Alt+Enter toggles)\n"
    "  --scale MODE         sharp: the 4:3 picture as large as fits (default);\n"
    "                       integer: whole multiples only, each pixel n x n\n"
    "                       (4:3 not kept), black borders\n"
    "  --renderer R         gpu or cpu: who scales the picture (default: cpu where\n"
    "                       rendering would be in software, such as Xvfb; else gpu)\n"
    "  --start-at WHEN      start at a time of the song (seconds, or M:SS.ss) or at\n"
    "                       a scene: title, ring, landscape, tunnel or plasma\n"
    "  --loop               play the show again and again (a new seed each time\n"
    "                       unless --seed is given) until the window is closed\n"
    "  --volume N           sound volume from 0 to 100 (default 100)\n"
    "  --fps N              live: present at most N frames per second (default\n"
    "                       RATE, the VGA refresh rate; 0 = as fast as possible);\n"
    "                       the title and the transitions count frames, so they\n"
    "                       last longer at a lower N and shorter at a higher one.\n"
    "                       Recording: N output frames per second (default 70, up\n"
    "                       to 1000); the show keeps its timing at any N\n"
    "  --seed HH:MM:SS.hh   seed the random stripes with this time of day\n"
    "                       instead of the clock\n"
    "  --module FILE        play FILE instead of brutku.s3m\n"
    "  --no-sound           no audio output; the song still keeps time\n"
    "  --record DIR         render the show off-line into DIR: frames/NNNNNN.png,\n"
    "                       audio.wav and timeline.tsv\n"
    "  --video FILE         render the show off-line into FILE: .mp4 (H.264 and\n"
    "                       AAC, 1600x1200) or .mkv (lossless FFV1 and FLAC, 320x200)\n"
    "  --from T, --to T     record only the show's time from --from up to --to,\n"
    "                       each in seconds (12.5), M:SS.ss (1:02.25) or a scene\n"
    "                       (title, ring, landscape, tunnel, plasma: its first frame)\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Keys in the window:\n"
    "  Space                pause and resume (the music pauses too)\n"
    "  .                    one frame forward while paused\n"
    "  PageDown             to the start of the next scene\n"
    "  Right, Left          10 seconds of the song forward, back\n"
    "  Home                 from the start again, with the same seed\n"
    "  F12                  screenshot: intro-NNNN.png in the current directory\n"
    "  +, -, M              volume up, down, mute and unmute\n"
    "  F11, Alt+Enter       fullscreen on and off\n"
    "  ESC (hold)           cut the title, the 3D scenes and the tunnel short\n";
  text.replace(text.find("RATE"), 4, rate);
  return text;
}

namespace {

bool ParseField(const std::string& text, std::size_t at, int max, std::uint8_t& value) {
  if (at + 2 > text.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + 2; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (v > max) return false;
  value = static_cast<std::uint8_t>(v);
  return true;
}

// A plain decimal number: digits, a point, an exponent (no sign in front, no
// spaces, no hex or inf). Read with strtod in the "C" locale, which the
// program never changes: the web build's C++ library has no from_chars for
// double, and both builds read numbers the same way.
std::optional<double> ParseNumber(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos ||
      text[0] == '+' || text[0] == '-')
    return {};
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 100000) return {};
  return v;
}

}  // namespace

std::optional<TimeOfDay> ParseSeed(const std::string& text) {
  TimeOfDay t;
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return {};
  if (!ParseField(text, 0, 23, t.hours) || !ParseField(text, 3, 59, t.minutes) ||
      !ParseField(text, 6, 59, t.seconds) || !ParseField(text, 9, 99, t.hundredths))
    return {};
  return t;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  std::optional<std::string> fps_text;
  std::string live_only;  // the first option given that only a window can use
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* name) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = std::string("option ") + name + " needs a value";
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
      if (live_only.empty()) live_only = a;
    } else if (a == "--scale") {
      const std::string* v = value("--scale");
      if (!v) return {};
      if (*v == "sharp") {
        o.scale = ScaleMode::Sharp;
      } else if (*v == "integer") {
        o.scale = ScaleMode::Integer;
      } else {
        error = "--scale takes sharp or integer, not '" + *v + "'";
        return {};
      }
      if (live_only.empty()) live_only = a;
    } else if (a == "--renderer") {
      const std::string* v = value("--renderer");
      if (!v) return {};
      if (*v == "gpu") {
        o.renderer = WindowRenderer::Gpu;
      } else if (*v == "cpu") {
        o.renderer = WindowRenderer::Cpu;
      } else {
        error = "--renderer takes gpu or cpu, not '" + *v + "'";
        return {};
      }
      if (live_only.empty()) live_only = a;
    } else if (a == "--start-at") {
      const std::string* v = value("--start-at");
      if (!v) return {};
      const std::optional<ShowPoint> point = ParseShowPoint(*v);
      if (!point) {
        error = "--start-at takes seconds (12.5), M:SS.ss (1:05.25) or a scene (title, ring,"
                " landscape, tunnel, plasma), not '" + *v + "'";
        return {};
      }
      o.start_at = point;
      if (live_only.empty()) live_only = a;
    } else if (a == "--loop") {
      o.loop = true;
      if (live_only.empty()) live_only = a;
    } else if (a == "--volume") {
      const std::string* v = value("--volume");
      if (!v) return {};
      // One to three digits, nothing else.
      int volume = v->empty() || v->size() > 3 ? -1 : 0;
      for (char c : *v) volume = (c >= '0' && c <= '9' && volume >= 0) ? volume * 10 + (c - '0') : -1;
      if (volume < 0 || volume > 100) {
        error = "--volume takes a whole number from 0 to 100, not '" + *v + "'";
        return {};
      }
      o.volume = volume;
      if (live_only.empty()) live_only = a;
    } else if (a == "--no-sound") {
      o.sound = false;
    } else if (a == "--fps") {
      const std::string* v = value("--fps");
      if (!v) return {};
      fps_text = *v;  // read below: its range depends on whether the show is recorded
    } else if (a == "--seed") {
      const std::string* v = value("--seed");
      if (!v) return {};
      o.seed = ParseSeed(*v);
      if (!o.seed) {
        error = "--seed takes a time of day HH:MM:SS.hh (e.g. 12:34:56.78), not '" + *v + "'";
        return {};
      }
    } else if (a == "--module") {
      const std::string* v = value("--module");
      if (!v) return {};
      if (v->empty()) {
        error = "--module needs a file name";
        return {};
      }
      o.module = *v;
    } else if (a == "--record") {
      const std::string* v = value("--record");
      if (!v) return {};
      if (v->empty()) {
        error = "--record needs a directory";
        return {};
      }
      o.record_dir = *v;
    } else if (a == "--video") {
      const std::string* v = value("--video");
      if (!v) return {};
      if (v->empty()) {
        error = "--video needs a file name";
        return {};
      }
      o.video = *v;
    } else if (a == "--from" || a == "--to") {
      const std::string* v = value(a.c_str());
      if (!v) return {};
      const std::optional<ShowPoint> p = ParseShowPoint(*v);
      if (!p) {
        error = a + " takes a time in the show, seconds (12.5) or M:SS.ss (1:02.25), or a scene"
                " (title, ring, landscape, tunnel, plasma), not '" + *v + "'";
        return {};
      }
      auto& time = a == "--from" ? o.from : o.to;
      auto& scene = a == "--from" ? o.from_scene : o.to_scene;
      time.reset();
      scene.reset();
      if (p->scene != ShowScene::None)
        scene = p->scene;
      else
        time = p->time;
      (a == "--from" ? o.from_text : o.to_text) = *v;
    } else {
      error = "unknown option '" + a + "'";
      return {};
    }
  }
  const bool recording = o.record_dir || o.video;
  if (recording && !live_only.empty()) {
    error = live_only + " is for live play in a window; it cannot be used with --record or --video";
    return {};
  }
  if (recording && fps_text) {
    const std::optional<FrameRate> rate = ParseFrameRate(*fps_text);
    if (!rate) {
      error = "--fps takes a number above 0 and up to 1000, with at most 6 decimals, when "
              "recording, not '" + *fps_text + "'";
      return {};
    }
    o.record_fps = *rate;
    o.fps = rate->value();
  } else if (fps_text) {
    o.fps = ParseNumber(*fps_text);
    if (!o.fps) {
      error = "--fps takes a number from 0 to 100000, not '" + *fps_text + "'";
      return {};
    }
  }
  const bool has_from = o.from || o.from_scene, has_to = o.to || o.to_scene;
  if (!recording && (has_from || has_to)) {
    error = std::string(has_from ? "--from" : "--to") + " needs --record DIR or --video FILE";
    return {};
  }
  if ((o.from && o.to && !Earlier(*o.from, *o.to)) ||
      (o.from_scene && o.to_scene && !(*o.from_scene < *o.to_scene))) {
    error = "--from " + o.from_text + " is not before --to " + o.to_text;
    return {};
  }
  return o;
}

}  // namespace intro
