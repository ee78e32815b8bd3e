// The panel's lines and its drawing: the exact text a page and a test read,
// and the glyphs where they belong.
#include "show/frame_info.h"

#include <gtest/gtest.h>

#include <map>

#include "gfx/font.h"
#include "platform/refresh.h"

namespace intro {
namespace {

// The song's file name without its folders; a long one cut to fit the
// panel, never inside a character of more than one byte.
TEST(InfoLines, NameTheSongByItsFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"brutku.s3m", "brutku.s3m"},
      {"/usr/share/intro/brutku.s3m", "brutku.s3m"},
      {"songs/", ""},
      {"a_name_of_exactly_thirty__.s3m", "a_name_of_exactly_thirty__.s3m"},
      {"a_name_that_is_far_too_long_for_the_panel.s3m", "a_name_that_is_far_too_long..."},
      {"aaaaaaaaaaaaaaaaaaaaaaaaa\xc3\xa4\xc3\xa4.s3m", "aaaaaaaaaaaaaaaaaaaaaaaaa\xc3\xa4..."},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaa\xc3\xa4\xc3\xa4.s3m", "aaaaaaaaaaaaaaaaaaaaaaaaaa..."},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(PanelFileName(path), name) << path;
}

TEST(InfoLines, SayEveryValueAsTheTimelineWritesIt) {
  FrameInfo f;
  f.scene = "landscape";
  f.frame = 1234;
  f.music = {12, 33};
  f.awaits_position = 13;
  f.has_details = true;
  f.details.speed = 6;
  f.details.tempo = 128;
  f.details.pattern = 9;
  f.checksum = 0x00c0ffee12345678u;
  f.stats = {70.086, 3, 60, 59.96};
  f.seed = TimeOfDay{7, 5, 9, 3};
  f.sync = 2;
  f.volume = 60;
  EXPECT_EQ(InfoLines(f), (std::vector<std::string>{
                              "scene landscape", "frame 1234", "time 17.628571", "order 12", "pattern 9",
                              "row 33", "awaits order 13", "speed 6", "tempo 128",
                              "checksum 00c0ffee12345678", "seed 07:05:09.03", "rate 70.1 fps", "late 3",
                              "display 60 Hz", "shown 60.0 fps", "sync +2", "volume 60 %",
                              "state playing"}));
  // The sound behind the picture, in step, and no sound at all.
  const std::pair<std::optional<std::int64_t>, const char*> syncs[] = {
      {-3, "sync -3"}, {0, "sync 0"}, {std::nullopt, "sync -"}};
  for (const auto& [sync, line] : syncs) {
    f.sync = sync;
    EXPECT_EQ(InfoLines(f)[15], line);
  }

  // The title counts frames; a song that tells nothing more, an unknown rate,
  // muted and paused.
  FrameInfo t;
  t.scene = "title";
  t.frame = 2;
  t.title_frame = 1;
  t.title_frames = 206;
  t.volume = 40;
  t.muted = true;
  t.paused = true;
  EXPECT_EQ(InfoLines(t), (std::vector<std::string>{
                              "scene title", "frame 2", "time 0.028571", "order 0", "pattern -", "row 0",
                              "awaits frame 1 of 206", "speed -", "tempo -", "checksum 0000000000000000",
                              "seed -", "rate -", "late 0", "display -", "shown -", "sync -",
                              "volume muted (40 %)", "state paused"}));
  // The song's file, where it is known, comes last.
  t.module = "brutku.s3m";
  EXPECT_EQ(InfoLines(t).back(), "module brutku.s3m");
  t.stats.display_hz = kVariableRefresh;
  EXPECT_EQ(InfoLines(t)[13], "display vrr");
  FrameInfo between;
  EXPECT_EQ(InfoLines(between)[0], "scene -");
  EXPECT_EQ(InfoLines(between)[6], "awaits -");
}

// The frame heard is the recording's frame whose time the song has reached.
TEST(HeardShowFrame, TheFrameWhoseTimeTheSongHasReached) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {-5, 0}, {0, 0}, {685, 0}, {686, 1}, {1370, 1}, {1371, 2}, {48000, 70}, {47999, 69}, {48000 * 60 + 686, 4201}};
  for (const auto& [played, frame] : cases) EXPECT_EQ(HeardShowFrame(played), frame) << played;
}

// The keys' help: one line a key of the window's table, which names every
// key of the viewer that a keyboard gives, once.
TEST(KeyHelp, ALineForEachKeyOfTheTable) {
  const OverlayImage image = DrawKeyHelp(WindowKeys());
  EXPECT_EQ(image.height, static_cast<int>(WindowKeys().size()) * 10 + 8);
  std::size_t keys = 0, does = 0;  // the two columns, two spaces apart
  for (const WindowKey& k : WindowKeys()) {
    keys = std::max(keys, k.keys.size());
    does = std::max(does, k.does.size());
  }
  EXPECT_EQ(image.width, static_cast<int>(keys + 2 + does) * 8 + 8);
  EXPECT_LE(image.width, 320 * 2) << "fits the 960 x 720 window at 1x";
  std::map<ViewerKey, int> named;
  for (const WindowKey& k : WindowKeys())
    for (const std::optional<ViewerKey>& key : {k.first, k.second, k.third})
      if (key) ++named[*key];
  for (int i = 0; i <= static_cast<int>(ViewerKey::Help); ++i) {
    const auto key = static_cast<ViewerKey>(i);
    if (key == ViewerKey::SeekTo) continue;  // a page's control, no key
    EXPECT_EQ(named[key], 1) << "ViewerKey " << i;
  }
}

TEST(SongTime, HundredthsRoundedWithTheCarryIntoMinutes) {
  // Song frames run at 48000 a second, so a hundredth is 480 of them and 240 is the first count to
  // round up. 2975952 is 61.999 seconds, which must become 1:02.00 and not 0:62.00. Negative
  // positions show as zero.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0:00.00"},        {240, "0:00.01"},          {239, "0:00.00"},  {1977600, "0:41.20"},
      {2975952, "1:02.00"},  {48000 * 600, "10:00.00"}, {-48000, "0:00.00"}};
  for (const auto& [frames, text] : cases) EXPECT_EQ(FormatSongTime(frames), text) << frames;
  EXPECT_EQ(MoveText(1977600, 1977600 + 480000), "0:41.20 \u2192 0:51.20");
}

TEST(PatternLines, RowsAroundTheCurrentOneBlankOutsideThePattern) {
  // Cell i belongs to row first_row + i, so the five entries are rows -2 to 2 and row 0 is index
  // 2. An entry without cells gives an empty line, which keeps the window's height constant.
  SongDetails d;
  d.channels = 2;
  d.first_row = -2;
  d.cells = {{}, {}, {"C-5 01v3C S88", "... .. .. ..."}, {"D-6 08v2E ...", "^^^ .. .. S87"}, {}};
  // Neither call may leave this value: the first must store an index, the second -1, since row 40
  // lies outside the window.
  int marked = -9;
  EXPECT_EQ(PatternLines(d, 0, marked),
            (std::vector<std::string>{"", "", "00 C-5 01v3C S88 ... .. .. ...", "01 D-6 08v2E ... ^^^ .. .. S87", ""}));
  EXPECT_EQ(marked, 2);
  PatternLines(d, 40, marked);
  EXPECT_EQ(marked, -1);
}

TEST(PatternText, TheMarkedRowAndABarUnderEachChannelAsWideAsItsCells) {
  // Each line gains one column for the marker, so the bars start after four characters: marker,
  // two digits and a space. A cell such as "C-5 01" is six characters wide, so level 0.5 fills
  // three. Without rows there are no bars, even when levels are given.
  const std::vector<std::string> rows = {"", "07 C-5 01 A-4 02", "08 ... .. ... .."};
  EXPECT_EQ(PatternText(rows, 1, {1.0f, 0.5f}),
            (std::vector<std::string>{" ", ">07 C-5 01 A-4 02", " 08 ... .. ... ..", "    ###### ###..."}));
  EXPECT_TRUE(PatternText({}, -1, {0.5f}).empty());
}

// Each set bit of the glyph is the ink, every other pixel of its cell the box.
void ExpectGlyph(const OverlayImage& image, int x, int y, std::uint8_t code, OverlayInk ink,
                 OverlayInk under = OverlayInk::Box) {
  const std::span<const std::uint8_t, 8> rows = Glyph(code);
  for (int r = 0; r < 8; ++r)
    for (int b = 0; b < 8; ++b) {
      // The top bit is the leftmost pixel. Inks are stored row by row, so a pixel's index is its y
      // times the width plus its x.
      const bool set = (rows[static_cast<std::size_t>(r)] & (0x80 >> b)) != 0;
      ASSERT_EQ(image.inks[static_cast<std::size_t>((y + r) * image.width + x + b)], set ? ink : under)
          << "glyph " << int{code} << " row " << r << " bit " << b;
    }
}

TEST(DrawPanel, NamesDimValuesBrightInABox) {
  // A line is 10 pixels high with its glyph one pixel down, hence y 5 and 15 inside the 4-pixel
  // border. Characters are 8 wide: the 2 of "frame 12" is the eighth, at 4 + 7 * 8 = 60. The first
  // space parts name from value.
  const OverlayImage image = DrawPanel({"F 7", "frame 12"}, {}, -1, {});
  ASSERT_EQ(image.width, 8 * 8 + 8);  // the longest line, 4 pixels each side
  ASSERT_EQ(image.height, 2 * 10 + 8);
  ASSERT_EQ(image.inks.size(), static_cast<std::size_t>(image.width * image.height));
  ExpectGlyph(image, 4, 5, 'F', OverlayInk::Dim);
  ExpectGlyph(image, 20, 5, '7', OverlayInk::Text);
  ExpectGlyph(image, 4, 15, 'f', OverlayInk::Dim);
  ExpectGlyph(image, 60, 15, '2', OverlayInk::Text);
  for (int x = 0; x < image.width; ++x) {
    EXPECT_EQ(image.inks[static_cast<std::size_t>(x)], OverlayInk::Box);
    EXPECT_EQ(image.inks[static_cast<std::size_t>((image.height - 1) * image.width + x)], OverlayInk::Box);
  }
  EXPECT_TRUE(DrawPanel({}, {}, -1, {}).empty());
}

TEST(DrawPanel, ThePatternsMarkedRowAndALevelBarPerChannel) {
  const std::vector<std::string> rows = {"00 C-5 ...", "01 ... D-6"};
  const OverlayImage image = DrawPanel({"a b"}, rows, 1, {0.5f, 1.0f});
  const int top = 4 + 10 + 6;  // under the one line and the gap
  ASSERT_EQ(image.height, top + 2 * 10 + 6 + 2 + 4);
  // Row numbers and empty fields dim, notes bright; the marked row on its band.
  ExpectGlyph(image, 4, top + 1, '0', OverlayInk::Dim);
  ExpectGlyph(image, 4 + 3 * 8, top + 1, 'C', OverlayInk::Text);
  ExpectGlyph(image, 4 + 3 * 8, top + 11, '.', OverlayInk::Dim, OverlayInk::Mark);
  ExpectGlyph(image, 4 + 7 * 8, top + 11, 'D', OverlayInk::Text, OverlayInk::Mark);
  // The band starts one pixel above the marked row's glyphs and reaches the image's left edge; the
  // pixel row before it is still plain box.
  EXPECT_EQ(image.inks[static_cast<std::size_t>((top + 10) * image.width)], OverlayInk::Mark);
  EXPECT_EQ(image.inks[static_cast<std::size_t>((top + 9) * image.width)], OverlayInk::Box);
  // Cells of 4 characters: a bar 24 pixels long under each, filled by its level.
  const int bar = top + 2 * 10 + 2;
  // Reads one pixel row through the bars. Level 0.5 of 24 pixels inks offsets 0 to 11 and leaves
  // 12 to 23 as the unfilled part; offset 24 is the gap between channels.
  auto at = [&](int x) { return image.inks[static_cast<std::size_t>(bar * image.width + x)]; };
  EXPECT_EQ(at(4 + 3 * 8), OverlayInk::Bar);
  EXPECT_EQ(at(4 + 3 * 8 + 11), OverlayInk::Bar);
  EXPECT_EQ(at(4 + 3 * 8 + 12), OverlayInk::Mark);
  EXPECT_EQ(at(4 + 3 * 8 + 23), OverlayInk::Mark);
  EXPECT_EQ(at(4 + 3 * 8 + 24), OverlayInk::Box);
  EXPECT_EQ(at(4 + 7 * 8 + 23), OverlayInk::Bar);
}

TEST(DrawFeedback, TheArrowIsTheFontsOwnAndWhatItLacksIsAQuestionMark) {
  // Width counts characters, not UTF-8 bytes: these six bytes make three cells, 3 * 8 + 8 = 32
  // pixels.
  const OverlayImage image = DrawFeedback("1\u2192\u00e9");
  ASSERT_EQ(image.width, 3 * 8 + 8);
  ASSERT_EQ(image.height, 18);
  ExpectGlyph(image, 4, 5, '1', OverlayInk::Text);
  ExpectGlyph(image, 12, 5, 26, OverlayInk::Text);
  ExpectGlyph(image, 20, 5, '?', OverlayInk::Text);
  EXPECT_TRUE(DrawFeedback("").empty());
}

}  // namespace
}  // namespace intro
