// frame_info.h -- what the information panel says of the frame on screen and
// of the song, and how: the one place where its lines are put together and
// drawn, for the window's panel and the page's #info alike. The values are
// the show's own, counted as a recording's timeline counts them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_of_day.h"
#include "music/music.h"
#include "platform/overlay.h"
#include "platform/window_keys.h"

namespace intro {

struct FrameInfo {
  // The scene the frame belongs to ("landscape"), or between scenes the step
  // of the sequence under way ("transitions", "textures").
  std::string scene;
  // Presents of this run of the show so far, this one included, seen or
  // not: the frame's number in a recording at 70 frames a second; its time
  // there is frame / 70 s.
  std::int64_t frame = 0;
  MusicInfo music;  // the song's order and row once the frame is presented
  // What ends the step under way: the order position it waits for (-1:
  // none), or for the title its length in frames and how far it has got.
  int awaits_position = -1;
  int title_frame = 0, title_frames = 0;
  bool has_details = false;  // the player told speed, tempo and pattern
  SongDetails details;
  std::uint64_t checksum = 0;  // FrameChecksum of the frame and its palette
  std::optional<TimeOfDay> seed;  // this run's seed
  PresentStats stats;
  // The frame being heard (the one whose time in a recording the song heard
  // now has reached) minus this one; none when the song goes to no device.
  std::optional<std::int64_t> sync;
  int volume = 100;
  bool muted = false;
  bool paused = false;
  std::string look;  // the picture's look as the platform names it; empty: none to tell
  std::string module;  // the song's file name (no folders); empty: none to tell
  double playback = 1;  // the viewer's speed (the panel's "playback 0.5×" when not 1)
};

// A speed as the viewer tells it: "0.5×", "2×", "0.125×" (at most three
// decimals, no trailing zeros).
std::string SpeedText(double speed);

// The panel's lines, each "name value", in this order: scene, frame, time,
// order, pattern, row, awaits, speed, tempo, checksum, seed, rate, late,
// display, shown, sync, volume, state, look where the platform tells
// one, and module, the song's file name, where it is known. sync is signed ("sync +2", "sync 0", "sync -1"; "sync -" without
// sound), seed as --seed takes it ("seed -" when unknown). frame, time,
// order, row and checksum are written as a recording's
// timeline.tsv writes them ("time 17.628571", "checksum 0123456789abcdef").
std::vector<std::string> InfoLines(const FrameInfo& info);

// The panel's name for the song at path: its file name (what follows the
// last '/'), a long one cut to its first kPanelNameChars - 3 bytes (never
// inside a UTF-8 character) and "...", so that the line fits the panel.
inline constexpr std::size_t kPanelNameChars = 30;
std::string PanelFileName(std::string_view path);

// The pattern rows of details as text, one string a row: the row number in
// two digits, then each channel's cell, one space apart. A row outside the
// pattern is blank. marked: the index of at_row among them (-1 if none).
std::vector<std::string> PatternLines(const SongDetails& details, int at_row, int& marked);

// The pattern as a page shows it in text: its rows, the marked one after a
// '>' and the others after a space, then a line of level bars, one under
// each channel's cells and as wide ('#' for the level, '.' the rest). Empty
// without rows.
std::vector<std::string> PatternText(const std::vector<std::string>& rows, int marked_row,
                                     const std::vector<float>& levels);

// Song time for feedback lines: frames at kAudioRate as "M:SS.ss" (0:41.20).
std::string FormatSongTime(std::int64_t frames);
// "0:41.20 → 0:51.20"
std::string MoveText(std::int64_t from_frames, std::int64_t to_frames);

// The panel drawn with the show's 8 x 8 font at 1x: a translucent box, the
// lines with their names dimmed, then, when there is a pattern, its rows
// (the marked one on a lighter band, empty fields dimmed) and a level bar
// under each channel's column. Text is UTF-8; characters the font lacks
// show as '?', except '→', which it has.
OverlayImage DrawPanel(const std::vector<std::string>& lines, const std::vector<std::string>& pattern,
                       int marked_row, const std::vector<float>& levels);
// The frame heard when `played` song frames (kAudioRate) have been heard:
// the recording's last frame whose first sample (VirtualClock::SampleAt) they
// have reached (0 before any).
std::int64_t HeardShowFrame(std::int64_t played);

// The window's keys (platform/window_keys.h) as the panel is drawn: a box,
// one key a line, the keys bright in a column as wide as the widest, what
// they do dimmed after them.
OverlayImage DrawKeyHelp(std::span<const WindowKey> keys);

// One line in a box, all bright.
OverlayImage DrawFeedback(std::string_view text);

}  // namespace intro
