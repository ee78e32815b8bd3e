// overlay.h -- what a live viewer draws over or beside the picture: the
// information panel and a key's feedback line. They are the window's own
// drawing, never part of the 320 x 200 frame: no recording, screenshot or
// checksum sees them. The show lays the text out and draws it with its own
// font into small images of inks (one byte a pixel, at 1x); a platform
// scales them by a whole factor and blends them into what it shows, or, on a
// page, shows the text itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace intro {

// The inks of an overlay image.
enum class OverlayInk : std::uint8_t {
  None = 0,  // nothing drawn: the picture shows
  Box,       // the translucent box behind the text
  Text,      // a glyph's pixel
  Dim,       // a glyph's pixel of lesser text (empty pattern cells, labels)
  Mark,      // the box behind the marked row, a little lighter
  Bar,       // a level bar
};

// Row-major, width x height inks; empty when width or height is 0.
struct OverlayImage {
  int width = 0, height = 0;
  std::vector<OverlayInk> inks;
  bool empty() const { return width <= 0 || height <= 0; }
};

// What the viewer shows now.
struct Overlay {
  // The panel's "name value" lines, in order; empty when the panel is closed
  // (unless the platform asked for them always, see OverlayRequest).
  std::vector<std::string> lines;
  bool panel_open = false;
  // The pattern around the current row when the larger panel is open: one
  // string per row, the marked row's index, and one level per channel (0 to 1).
  std::vector<std::string> pattern;
  int marked_row = -1;
  std::vector<float> levels;
  // The same as a page shows it in text (the rows marked, the levels as
  // bars), for a platform that asked for no images.
  std::vector<std::string> pattern_text;
  // lines and pattern as drawn; empty when closed. While the key help is on
  // (help), the keys' help is drawn here instead.
  OverlayImage panel;
  bool help = false;
  // The frame heard on the sound device minus the frame being drawn (the
  // panel's sync), panel open or not; none without a device.
  std::optional<std::int64_t> sync;
  // The latest key's feedback ("volume 60 %"), and a number that changes with
  // every new one: the platform shows each for about kFeedbackSeconds from
  // the first time it draws it.
  std::string feedback;
  OverlayImage feedback_image;
  std::uint64_t feedback_serial = 0;
};

constexpr double kFeedbackSeconds = 1.5;

// What the platform measured of its presents.
struct PresentStats {
  double rate = 0;         // presents per second lately; 0 when not known yet
  std::int64_t late = 0;   // presents that missed their refresh tick, since start
  // The display's refresh in whole hertz (0: not known; kVariableRefresh,
  // -1: variable) and the show's frames a second it has shown lately (0:
  // not known yet).
  int display_hz = 0;
  double shown = 0;
};

// What a platform asks for as it shows a frame.
struct OverlayRequest {
  bool new_frame = true;     // false: the held frame is drawn again (paused)
  bool lines_always = false; // the panel's lines even while it is closed
  bool images = true;        // false: no panel image (a page shows the text itself)
  PresentStats stats;
};

// The viewer, as the platform sees it: asked for the overlay each time a
// frame is drawn, after the frame's pacing (so the song's position is the
// one heard with it). The reference stays valid until the next call.
class OverlaySource {
 public:
  virtual ~OverlaySource() = default;
  virtual const Overlay& OverlayFor(const OverlayRequest& request) = 0;
};

// Where an overlay image goes in an output of out_width x out_height whose
// picture fills [picture_x, +picture_width) x [picture_y, +picture_height):
// its top-left corner and its whole factor. scale 0: nothing to draw.
struct OverlayPlace {
  int x = 0, y = 0, scale = 0;
};
// The panel: in the left bar when that is wide enough, else over the
// picture's top-left corner. The feedback line: in the bottom bar when that
// is tall enough, else over the picture's bottom-left corner. The factor is
// half the picture's, rounded down (at least 1: 1 in the 960 x 720 window,
// 2 at 1920 x 1080), made smaller until the image fits the output's width;
// an image that would run past the output's right edge from there moves left.
OverlayPlace PlacePanel(int out_width, int out_height, int picture_x, int picture_y,
                        int picture_width, int picture_height, int picture_factor,
                        const OverlayImage& image);
OverlayPlace PlaceFeedback(int out_width, int out_height, int picture_x, int picture_y,
                           int picture_width, int picture_height, int picture_factor,
                           const OverlayImage& image);

// The colour of an ink (0xRRGGBB) and its opacity out of 256 (256: opaque).
// The box is black at 128: the picture under it at half its brightness
// (each channel halved, rounded down).
struct InkColour {
  std::uint32_t rgb = 0;
  std::uint32_t alpha = 0;
};
InkColour ColourOf(OverlayInk ink);

// Blends image, each pixel scale x scale, with its top-left corner at (x, y),
// into pixels: out_height rows of out_width 0x00RRGGBB pixels, pitch_pixels
// apart. Clipped to the output; nothing outside it is touched, and a written
// pixel's top byte is 0.
void BlendOverlay(const OverlayImage& image, OverlayPlace place, std::span<std::uint32_t> pixels,
                  int out_width, int out_height, int pitch_pixels);

// BlendOverlay for a window that blends an image every frame: what it made
// of each row of the image before (which pixels are opaque, where the
// translucent stretches are) is kept and made again only for the rows whose
// inks changed, at the same size and scale.
class OverlayBlender {
 public:
  void Blend(const OverlayImage& image, OverlayPlace place, std::span<std::uint32_t> pixels,
             int out_width, int out_height, int pitch_pixels);

 private:
  struct Run {
    int x0, x1;  // output columns from the image's left edge
    InkColour c;
  };
  struct Row {
    bool made = false;
    std::vector<Run> runs;
  };
  void MakeRow(const OverlayInk* ink, int width, int scale, Row& row, std::uint32_t* opaque);

  std::array<InkColour, 6> colours_{};
  int width_ = 0, scale_ = 0;
  std::vector<OverlayInk> inks_;      // the image the rows were made for
  std::vector<Row> rows_;
  std::vector<std::uint32_t> opaque_; // each row's opaque colours at the scale
};

// The image as 0xAARRGGBB, premultiplied by nothing (for a texture that the
// GPU blends): width x height pixels.
void OverlayArgb(const OverlayImage& image, std::span<std::uint32_t> argb);

}  // namespace intro
