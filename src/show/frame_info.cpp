// frame_info.cpp -- the panel's lines and their drawing with the show's font.
#include "show/frame_info.h"

#include "platform/refresh.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "base/timing.h"
#include "base/virtual_clock.h"
#include "gfx/font.h"
#include "platform/refresh.h"

namespace intro {
namespace {

constexpr int kPad = 4;         // box edge to text, pixels at 1x
constexpr int kLinePitch = 10;  // a glyph's 8 rows and a row above and below
constexpr int kGap = 6;         // between the lines and the pattern
// In pixels. DrawPanel leaves 2 more rows free between the last pattern row and the bars.
constexpr int kBarHeight = 6;

// The attribute makes the compiler check the arguments against the format, argument 2, as it does
// for printf.
std::string Line(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Puts the name, one space and the formatted value together. A value longer than 95 characters is
// cut, since vsnprintf never writes past the buffer. DrawPanel dims a line up to its first space,
// so a name must hold none itself.
std::string Line(const char* name, const char* format, ...) {
  char value[96];
  va_list args;
  va_start(args, format);
  std::vsnprintf(value, sizeof value, format, args);
  va_end(args);
  return std::string(name) + ' ' + value;
}

}  // namespace

std::string SpeedText(double speed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", speed);
  // Trailing zeros go first, then a bare point: 0.5 goes from "0.500" to "0.5", 2 from "2.000"
  // over "2." to "2". The point stops the loop, so the zero of "10.000" before it stays.
  std::string t = text;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t + "\u00d7";
}

namespace {

// The font's code for each character of UTF-8 text: ASCII as it is, '→' as
// the font's arrow (26), '×' as x, anything else '?'.
std::vector<std::uint8_t> FontCodes(std::string_view text) {
  // One code for each character, not each byte, so the callers can take the size of the result as
  // the width in columns.
  std::vector<std::uint8_t> codes;
  codes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // Control characters, a tab or a line break among them, come out as '?'.
      codes.push_back(c < 0x20 ? static_cast<std::uint8_t>('?') : c);
      ++i;
      continue;
    }
    // The lead byte gives the length: 0xE2, which starts the arrow, means 3 bytes, 0xC3, which
    // starts the times sign, 2. A stray continuation byte counts as a character of one byte, so
    // the loop always moves on.
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A character cut off by the end of the text matches neither of the two known ones and becomes
    // a single '?'.
    length = std::min(length, text.size() - i);
    // The font has an arrow; a times sign is drawn as the letter x.
    const std::string_view ch = text.substr(i, length);
    codes.push_back(ch == "\u2192"   ? std::uint8_t{26}
                    : ch == "\u00d7" ? static_cast<std::uint8_t>('x')
                                     : static_cast<std::uint8_t>('?'));
    i += length;
  }
  return codes;
}

// Draws into an image it doesn't own, which must outlive it. Pixels are stored row by row, so inks
// must hold width * height entries, as NewImage makes them.
struct Canvas {
  OverlayImage& image;
  void Fill(int x, int y, int w, int h, OverlayInk ink) {
    // The rectangle is clipped to the image, and one that is empty after clipping writes nothing.
    const int x0 = std::max(0, x), x1 = std::min(image.width, x + w);
    const int y0 = std::max(0, y), y1 = std::min(image.height, y + h);
    for (int yy = y0; yy < y1; ++yy)
      std::fill_n(image.inks.begin() + yy * image.width + x0, std::max(0, x1 - x0), ink);
  }
  // Glyph pixels only: the ink under the rest stays.
  void Glyph(int x, int y, std::uint8_t code, OverlayInk ink) {
    // The qualified name reaches the font's function, which this method's own name hides here.
    const std::span<const std::uint8_t, 8> rows = intro::Glyph(code);
    for (int r = 0; r < 8; ++r) {
      const int yy = y + r;
      if (yy < 0 || yy >= image.height) continue;
      for (int b = 0; b < 8; ++b) {
        const int xx = x + b;
        if (xx < 0 || xx >= image.width) continue;
        // The highest bit is the leftmost pixel: a row of 0x81 sets columns 0 and 7.
        if (rows[static_cast<std::size_t>(r)] & (0x80 >> b)) image.inks[static_cast<std::size_t>(yy * image.width + xx)] = ink;
      }
    }
  }
};

// Every pixel starts as Box, so whatever is not drawn on later remains the panel's background.
OverlayImage NewImage(int width, int height) {
  OverlayImage image;
  image.width = width;
  image.height = height;
  image.inks.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), OverlayInk::Box);
  return image;
}

}  // namespace

std::vector<std::string> InfoLines(const FrameInfo& info) {
  std::vector<std::string> lines;
  lines.reserve(16);
  // A value that is not known is written as "-" here and below, so its line stays in place and the
  // panel doesn't jump as values come and go.
  lines.push_back("scene " + (info.scene.empty() ? std::string("-") : info.scene));
  lines.push_back(Line("frame", "%" PRId64, info.frame));
  lines.push_back(Line("time", "%.6f", static_cast<double>(info.frame) / kRecordFps));
  lines.push_back(Line("order", "%u", static_cast<unsigned>(info.music.position)));
  // The pattern can be unknown even with details at hand: a negative number means none.
  lines.push_back(info.has_details && info.details.pattern >= 0 ? Line("pattern", "%d", info.details.pattern)
                                                                  : std::string("pattern -"));
  lines.push_back(Line("row", "%u", static_cast<unsigned>(info.music.row)));
  // A position to wait for takes precedence; the title's frame count is looked at only when there
  // is none.
  if (info.awaits_position >= 0)
    lines.push_back(Line("awaits", "order %d", info.awaits_position));
  else if (info.title_frames > 0)
    lines.push_back(Line("awaits", "frame %d of %d", info.title_frame, info.title_frames));
  else
    lines.push_back("awaits -");
  if (info.has_details) {
    lines.push_back(Line("speed", "%d", info.details.speed));
    lines.push_back(Line("tempo", "%d", info.details.tempo));
  } else {
    lines.push_back("speed -");
    lines.push_back("tempo -");
  }
  // This line, like look and module below, is left out altogether when it has nothing to tell, so
  // the number of lines varies.
  if (info.playback != 1) lines.push_back("playback " + SpeedText(info.playback));
  lines.push_back(Line("checksum", "%016" PRIx64, info.checksum));
  lines.push_back("seed " + (info.seed ? SeedText(*info.seed) : std::string("-")));
  if (info.stats.rate > 0)
    lines.push_back(Line("rate", "%.1f fps", info.stats.rate));
  else
    lines.push_back("rate -");
  lines.push_back(Line("late", "%" PRId64, info.stats.late));
  if (info.stats.display_hz > 0)
    lines.push_back(Line("display", "%d Hz", info.stats.display_hz));
  else
    lines.push_back(info.stats.display_hz == kVariableRefresh ? "display vrr" : "display -");
  if (info.stats.shown > 0)
    lines.push_back(Line("shown", "%.1f fps", info.stats.shown));
  else
    lines.push_back("shown -");
  // Zero is written apart because the format's plus sign would turn it into "+0". An empty sync is
  // not the same as 0: it gives "-".
  if (!info.sync)
    lines.push_back("sync -");
  else
    lines.push_back(*info.sync == 0 ? std::string("sync 0") : Line("sync", "%+" PRId64, *info.sync));
  lines.push_back(info.muted ? Line("volume", "muted (%d %%)", info.volume) : Line("volume", "%d %%", info.volume));
  lines.push_back(info.paused ? "state paused" : "state playing");
  if (!info.look.empty()) lines.push_back("look " + info.look);
  if (!info.module.empty()) lines.push_back("module " + info.module);
  return lines;
}

std::string PanelFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // The limit counts bytes, so a name with characters of several bytes can be cut although it
  // shows fewer than 30 characters.
  if (name.size() <= kPanelNameChars) return name;
  // Starts at byte 27 and steps back while the first byte to be dropped continues a character.
  // With a two-byte character in bytes 26 and 27, cut becomes 26 and the whole character goes.
  std::size_t cut = kPanelNameChars - 3;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
  return name.substr(0, cut) + "...";
}

std::vector<std::string> PatternLines(const SongDetails& details, int at_row, int& marked) {
  std::vector<std::string> rows;
  marked = -1;
  for (std::size_t i = 0; i < details.cells.size(); ++i) {
    const int row = details.first_row + static_cast<int>(i);
    // marked is an index into the returned rows, not a row number: with first_row 12 and at_row 16
    // it is 4. Blank rows are kept below so that these indexes hold.
    if (row == at_row) marked = static_cast<int>(i);
    const std::vector<std::string>& cells = details.cells[i];
    if (cells.empty()) {
      rows.emplace_back();
      continue;
    }
    char number[8];
    // The clamp keeps the number to three digits at most, well within the buffer.
    std::snprintf(number, sizeof number, "%02d", std::clamp(row, 0, 999));
    std::string text = number;
    for (const std::string& cell : cells) text += ' ' + cell;
    rows.push_back(std::move(text));
  }
  return rows;
}

std::vector<std::string> PatternText(const std::vector<std::string>& rows, int marked_row,
                                     const std::vector<float>& levels) {
  std::vector<std::string> text;
  if (rows.empty()) return text;
  for (std::size_t i = 0; i < rows.size(); ++i)
    text.push_back((static_cast<int>(i) == marked_row ? ">" : " ") + rows[i]);
  // Each bar as wide as its channel's cells: a row is the number's 2
  // characters, then a space and a cell for each channel.
  std::size_t width = 8;
  // The first row that is not blank sets the width for all bars. With 4 channels and cells of 10
  // characters a row has 2 + 4 * 11 = 46, and 44 / 4 - 1 gives 10 back.
  for (const std::string& r : rows)
    if (!r.empty() && !levels.empty() && r.size() > 2) {
      width = std::max<std::size_t>(1, (r.size() - 2) / levels.size() - 1);
      break;
    }
  std::string bars = "   ";  // under the rows' marks and numbers
  for (std::size_t c = 0; c < levels.size(); ++c) {
    // The clamp comes first so that full never exceeds width and the subtraction below can't wrap.
    // A level of 0.5 at width 10 gives five '#' and five '.'.
    const auto full = static_cast<std::size_t>(
        std::lround(std::clamp(levels[c], 0.0f, 1.0f) * static_cast<float>(width)));
    bars += ' ';
    bars += std::string(full, '#') + std::string(width - full, '.');
  }
  text.push_back(bars);
  return text;
}

std::string FormatSongTime(std::int64_t frames) {
  // Rounds to the nearest hundredth before the split into fields, so 59.996 s becomes 6000
  // hundredths and reads "1:00.00" rather than "0:60.00". Negative times read as zero.
  const std::int64_t hundredths = std::max<std::int64_t>(0, (frames * 100 + kAudioRate / 2) / kAudioRate);
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02d.%02d", hundredths / 6000,
                static_cast<int>(hundredths / 100 % 60), static_cast<int>(hundredths % 100));
  return text;
}

std::string MoveText(std::int64_t from_frames, std::int64_t to_frames) {
  return FormatSongTime(from_frames) + " \u2192 " + FormatSongTime(to_frames);
}

OverlayImage DrawPanel(const std::vector<std::string>& lines, const std::vector<std::string>& pattern,
                       int marked_row, const std::vector<float>& levels) {
  // The text is converted before anything is measured, since the width depends on characters and
  // not on UTF-8 bytes.
  std::vector<std::vector<std::uint8_t>> line_codes, pattern_codes;
  std::size_t columns = 0;
  for (const std::string& l : lines) {
    line_codes.push_back(FontCodes(l));
    columns = std::max(columns, line_codes.back().size());
  }
  for (const std::string& p : pattern) {
    pattern_codes.push_back(FontCodes(p));
    columns = std::max(columns, pattern_codes.back().size());
  }
  // With no text at all the result is a default image, without even a box.
  if (columns == 0) return {};
  const int text_height = static_cast<int>(lines.size()) * kLinePitch;
  const bool has_pattern = !pattern.empty();
  // The gap is there only when lines stand above the pattern. With 3 lines and 9 rows the pattern
  // starts at 4 + 30 + 6 = 40, takes 90 + 6 + 2 = 98, and the image is 142 high.
  const int pattern_top = kPad + text_height + (lines.empty() ? 0 : kGap);
  const int pattern_height = has_pattern ? static_cast<int>(pattern.size()) * kLinePitch + kBarHeight + 2 : 0;
  OverlayImage image = NewImage(static_cast<int>(columns) * 8 + 2 * kPad,
                                (has_pattern ? pattern_top + pattern_height : kPad + text_height) + kPad);
  Canvas canvas{image};
  for (std::size_t i = 0; i < line_codes.size(); ++i) {
    const int y = kPad + static_cast<int>(i) * kLinePitch + 1;
    OverlayInk ink = OverlayInk::Dim;  // the name, up to the first space
    for (std::size_t c = 0; c < line_codes[i].size(); ++c) {
      if (line_codes[i][c] == ' ') ink = OverlayInk::Text;
      canvas.Glyph(kPad + static_cast<int>(c) * 8, y, line_codes[i][c], ink);
    }
  }
  if (!has_pattern) return image;
  for (std::size_t i = 0; i < pattern_codes.size(); ++i) {
    const int top = pattern_top + static_cast<int>(i) * kLinePitch;
    // The band must be filled before the row's glyphs, which set only their own pixels; filled
    // afterwards it would cover them. It spans the whole image, padding included.
    if (static_cast<int>(i) == marked_row) canvas.Fill(0, top, image.width, kLinePitch, OverlayInk::Mark);
    for (std::size_t c = 0; c < pattern_codes[i].size(); ++c) {
      const std::uint8_t code = pattern_codes[i][c];
      // The row number and the fields that hold nothing are the quiet part.
      const bool quiet = c < 2 || code == '.' || code == '^';
      canvas.Glyph(kPad + static_cast<int>(c) * 8, top + 1, code, quiet ? OverlayInk::Dim : OverlayInk::Text);
    }
  }
  // A bar under each channel's column: the row number takes 2 characters and
  // a space, each cell its width and a space.
  std::size_t cell_chars = 0;
  // Measured on the first row that is not blank, this time with the space: 46 characters and 4
  // channels give 11. If all rows are blank it stays 0.
  for (const std::string& p : pattern)
    if (!p.empty()) {
      const std::size_t cells = levels.empty() ? 1 : levels.size();
      cell_chars = p.size() > 2 ? (p.size() - 2) / cells : 0;
      break;
    }
  const int bar_top = pattern_top + static_cast<int>(pattern.size()) * kLinePitch + 2;
  // Takes the space off again: 11 characters give 80 pixels. With no cells this is -8, and the
  // loop below draws nothing.
  const int cell_width = static_cast<int>(cell_chars) * 8 - 8;
  for (std::size_t c = 0; c < levels.size() && cell_width > 0; ++c) {
    // With 11 characters a cell, channel 1 starts at character 14, so at x = 4 + 112 = 116.
    const int x = kPad + (3 + static_cast<int>(c * cell_chars)) * 8;
    const int w = static_cast<int>(std::lround(std::clamp(levels[c], 0.0f, 1.0f) * static_cast<float>(cell_width)));
    // The full width is laid down first as the track, then the level over it.
    canvas.Fill(x, bar_top, cell_width, kBarHeight, OverlayInk::Mark);
    canvas.Fill(x, bar_top, w, kBarHeight, OverlayInk::Bar);
  }
  return image;
}

std::int64_t HeardShowFrame(std::int64_t played) {
  // The largest k whose first sample, as the recording's clock rounds it, is
  // at or before played: the quotient, or the frame after it.
  std::int64_t k = std::max<std::int64_t>(played, 0) * kRecordFps / kAudioRate;
  // A frame's exact start need not fall on a whole sample. Where the clock rounds it down, played
  // can have reached the rounded start while the quotient still names the frame before.
  if (VirtualClock{kRecordFps, k + 1}.SampleAt(kAudioRate) <= played) ++k;
  return k;
}

OverlayImage DrawKeyHelp(std::span<const WindowKey> keys) {
  // Two passes, because the second column can be placed only once the widest key text is known.
  // With 5 characters there, it starts at character 7, which is x = 60.
  std::size_t key_columns = 0, columns = 0;
  for (const WindowKey& k : keys) key_columns = std::max(key_columns, FontCodes(k.keys).size());
  for (const WindowKey& k : keys) columns = std::max(columns, key_columns + 2 + FontCodes(k.does).size());
  if (keys.empty()) return {};
  OverlayImage image = NewImage(static_cast<int>(columns) * 8 + 2 * kPad,
                                static_cast<int>(keys.size()) * kLinePitch + 2 * kPad);
  Canvas canvas{image};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int y = kPad + static_cast<int>(i) * kLinePitch + 1;
    const std::vector<std::uint8_t> names = FontCodes(keys[i].keys), does = FontCodes(keys[i].does);
    for (std::size_t c = 0; c < names.size(); ++c)
      canvas.Glyph(kPad + static_cast<int>(c) * 8, y, names[c], OverlayInk::Text);
    for (std::size_t c = 0; c < does.size(); ++c)
      canvas.Glyph(kPad + static_cast<int>(key_columns + 2 + c) * 8, y, does[c], OverlayInk::Dim);
  }
  return image;
}

OverlayImage DrawFeedback(std::string_view text) {
  // Empty text gives a default image, as in DrawPanel, instead of an empty box.
  const std::vector<std::uint8_t> codes = FontCodes(text);
  if (codes.empty()) return {};
  OverlayImage image = NewImage(static_cast<int>(codes.size()) * 8 + 2 * kPad, kLinePitch + 2 * kPad);
  Canvas canvas{image};
  for (std::size_t c = 0; c < codes.size(); ++c)
    canvas.Glyph(kPad + static_cast<int>(c) * 8, kPad + 1, codes[c], OverlayInk::Text);
  return image;
}

}  // namespace intro
