// The recorder's files on their own: indexed PNGs, the WAV file and its header
// after a full disk, and the output directory's refusals and clean-up.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "record/output_file.h"
#include "record/png_writer.h"
#include "record/record_folder.h"
#include "record/wav_writer.h"
#include "support/record_test_util.h"

namespace intro {
namespace {
namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WithFileSizeLimit;

// An "F" of index 7 on index 2, 6 x 5: no symmetry, an odd height.
constexpr int kW = 6, kH = 5;
// Rows run from the top down. The closing 255 puts the highest possible index in the very last
// pixel, where a lost byte or a narrower bit depth would show.
constexpr std::array<std::uint8_t, kW * kH> kLetterF = {
    2, 7, 7, 7, 7, 2,  //
    2, 7, 2, 2, 2, 2,  //
    2, 7, 7, 7, 2, 2,  //
    2, 7, 2, 2, 2, 2,  //
    2, 7, 2, 2, 2, 255,
};

// The three channels run differently, so swapped ones are noticed; blue wraps modulo 256, which
// makes entry 100 {100, 155, 188}.
RgbPalette TestPalette() {
  RgbPalette p{};
  for (int i = 0; i < 256; ++i)
    p[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
            static_cast<std::uint8_t>(i * 7)};
  return p;
}

TEST(IndexedPng, HoldsTheIndicesAndThePaletteAndNothingElse) {
  // The settings may change how the file is encoded but not what it decodes to, so each of them
  // has to pass the same checks.
  for (const PngSettings settings : {PngSettings{1, true}, PngSettings{1, false}, PngSettings{9, false}}) {
    std::string error;
    const std::vector<std::uint8_t> bytes =
        EncodeIndexedPng(kLetterF, kW, kH, TestPalette(), settings, error);
    ASSERT_FALSE(bytes.empty()) << error;
    const test::IndexedPng png = test::DecodePng(bytes);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 6u);
    EXPECT_EQ(png.height, 5u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
    EXPECT_EQ(png.pixels, std::vector<std::uint8_t>(kLetterF.begin(), kLetterF.end()));
    const RgbPalette expected = TestPalette();
    // The palette is written in full although the picture uses just the indices 2, 7 and 255.
    ASSERT_EQ(png.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(png.palette[i], expected[i]) << "entry " << i;
    // No time stamp or other chunk that could differ between two runs.
    EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}));
  }
}

TEST(IndexedPng, RefusesPixelsThatDoNotFitTheSize) {
  std::string error;
  // 5 x 5 asks for 25 pixels and kLetterF has 30. An empty result is the sign of failure, and
  // error holds the reason.
  EXPECT_TRUE(EncodeIndexedPng(kLetterF, 5, 5, TestPalette(), {}, error).empty());
  EXPECT_EQ(error, "picture size does not match its pixels");
}

TEST(DacComponent, ExpandsToTheNearestEightBitValue) {
  // (c * 255 + 31) / 63 is c * 255 / 63 rounded; 63 being odd, no value is a tie.
  for (int c = 0; c < 64; ++c)
    EXPECT_EQ(ExpandDacComponent(static_cast<std::uint8_t>(c)), std::lround(c * 255.0 / 63.0))
        << c;
  // 31 and 32 show both directions of rounding: 125.48 goes down to 125 and 129.52 goes up to 130.
  EXPECT_EQ(ExpandDacComponent(0), 0);
  EXPECT_EQ(ExpandDacComponent(1), 4);
  EXPECT_EQ(ExpandDacComponent(31), 125);
  EXPECT_EQ(ExpandDacComponent(32), 130);
  EXPECT_EQ(ExpandDacComponent(63), 255);
}

// Puts the little-endian bytes together by shifts, so the result does not depend on the host's
// byte order. The top byte is widened to unsigned first, since as an int a value of 128 or more
// would be shifted into the sign bit. Nothing checks the range, so callers assert the file's size
// beforehand.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(WavFile, HeaderDescribesSixteenBitStereoAndTheDataWritten) {
  TempDir dir;
  const fs::path path = dir.path / "a.wav";
  WavWriter wav;
  ASSERT_TRUE(wav.Open(path.string(), 48000, 2)) << wav.error();
  // Six samples in two channels make 3 frames and 12 data bytes. They include both ends of the
  // 16-bit range, and 0x1234, whose bytes show their order.
  const std::vector<std::int16_t> first = {1, -1, 0x1234, -32768};
  const std::vector<std::int16_t> second = {32767, 2};
  ASSERT_TRUE(wav.Write(first));
  ASSERT_TRUE(wav.Write(second));
  EXPECT_EQ(wav.frames_written(), 3u);
  ASSERT_TRUE(wav.Close()) << wav.error();

  const std::vector<std::uint8_t> b = ReadBytes(path);
  ASSERT_EQ(b.size(), 44u + 12u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and length: 44 + 12 - 8 = 48.
  EXPECT_EQ(U32(b, 4), 36u + 12u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U32(b, 16), 16u);
  EXPECT_EQ(U16(b, 20), 1);  // PCM
  EXPECT_EQ(U16(b, 22), 2);
  EXPECT_EQ(U32(b, 24), 48000u);
  // Bytes per second: 48000 frames of two 2-byte samples.
  EXPECT_EQ(U32(b, 28), 48000u * 4);
  EXPECT_EQ(U16(b, 32), 4);
  EXPECT_EQ(U16(b, 34), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(U32(b, 40), 12u);
  // Little-endian samples in the order written.
  const std::vector<std::uint8_t> data(b.begin() + 44, b.end());
  EXPECT_EQ(data, (std::vector<std::uint8_t>{0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80,
                                             0xFF, 0x7F, 0x02, 0x00}));
}

TEST(WavFile, AFullDiskIsReported) {
  WavWriter wav;
  // On Linux this device opens normally and fails each write with "no space left", so the error
  // comes from Write and not from Open.
  ASSERT_TRUE(wav.Open("/dev/full", 48000, 2)) << wav.error();
  const std::vector<std::int16_t> samples(1 << 18, 5);  // more than the buffer holds
  EXPECT_FALSE(wav.Write(samples));
  // The earlier failure has to be reported again here, so a caller who checks Close alone still
  // learns of it.
  EXPECT_FALSE(wav.Close());
  EXPECT_NE(wav.error().find("/dev/full"), std::string::npos) << wav.error();
  EXPECT_NE(wav.error().find("No space left"), std::string::npos) << wav.error();
}

TEST(WavFile, AfterAWriteFailureTheHeaderCoversTheWholeFramesOnDisk) {
  // The disk fills after 1002 data bytes: the last frame is cut in half.
  TempDir dir;
  const fs::path path = dir.path / "cut.wav";
  WavWriter wav;
  // Each flag starts at the opposite of what is expected, so a lambda that never ran would fail
  // the test. The checks come after the call because an ASSERT inside the lambda would leave only
  // the lambda.
  bool opened = false, wrote = true, closed = true;
  WithFileSizeLimit(44 + 1002, [&] {
    opened = wav.Open(path.string(), 48000, 2);
    wrote = wav.Write(std::vector<std::int16_t>(2 * 100000, 7));
    closed = wav.Close();
  });
  ASSERT_TRUE(opened);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(closed);
  EXPECT_FALSE(wav.error().empty());
  const std::vector<std::uint8_t> b = ReadBytes(path);
  ASSERT_EQ(b.size(), 44u + 1002u);
  // 1002 bytes hold 250 frames of 4 bytes and half of another. The 2 spare bytes stay in the file,
  // but the header does not count them.
  EXPECT_EQ(U32(b, 40), 1000u) << "250 whole frames";
  EXPECT_EQ(U32(b, 4), 36u + 1000u);
}

TEST(WholeFile, AFileThatDoesNotFitIsReportedAndRemoved) {
  TempDir dir;
  const fs::path path = dir.path / "000001.png";
  std::string error;
  bool ok = true;
  WithFileSizeLimit(5000, [&] { ok = WriteWholeFile(path.string(), std::vector<std::uint8_t>(9000, 1), error); });
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("000001.png: cannot write"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path)) << "no half-written frame";
  // Here the parent directory is missing, so the file cannot even be created, which gives a
  // different message from a write that fails midway.
  EXPECT_FALSE(WriteWholeFile((dir.path / "no" / "such").string(), {}, error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

TEST(RecordDirectory, MissingDirectoryIsMadeWithItsParentsAndDiscardedWithThem) {
  TempDir top;
  const fs::path dir = top.path / "a" / "b" / "rec";
  RecordDir record;
  std::string error;
  // A path with a trailing slash does not compare equal to one without, so the check on path()
  // below also demands that the slash is dropped.
  ASSERT_EQ(record.Prepare(dir.string() + "/", error), RecordDir::Status::Ready) << error;
  EXPECT_EQ(record.path(), dir);
  EXPECT_TRUE(fs::is_directory(dir));
  // The unnamed stream closes at the end of the statement, so the file is complete before Discard
  // has to remove it along with the directory.
  std::ofstream(dir / "x") << "x";
  record.Discard();
  EXPECT_FALSE(fs::exists(top.path / "a"));
  EXPECT_TRUE(fs::is_directory(top.path)) << "only what was made goes";
}

TEST(RecordDirectory, EmptyDirectoryIsUsedAndKeptOnDiscard) {
  TempDir top;
  RecordDir record;
  std::string error;
  ASSERT_EQ(record.Prepare(top.path, error), RecordDir::Status::Ready) << error;
  fs::create_directory(top.path / "frames");
  std::ofstream(top.path / "frames" / "000001.png") << "x";
  // The directory was there before Prepare, so Discard empties it but leaves it standing, unlike
  // one that Prepare made itself.
  record.Discard();
  EXPECT_TRUE(fs::is_directory(top.path));
  EXPECT_TRUE(fs::is_empty(top.path));
}

TEST(RecordDirectory, RefusesWhatWouldBeOverwrittenAndReportsWhatCannotBeMade) {
  TempDir top;
  std::ofstream(top.path / "file") << "keep";
  fs::create_directory(top.path / "full");
  std::ofstream(top.path / "full" / "old.png") << "keep";
  struct Case {
    fs::path dir;
    RecordDir::Status status;
    const char* says;
  };
  // Refused means something already there is in the way; Failed means the directory could not be
  // made, here because its parent is a regular file.
  const Case cases[] = {
      {top.path / "full", RecordDir::Status::Refused, "is not empty"},
      {top.path / "file", RecordDir::Status::Refused, "is not a directory"},
      {top.path / "file" / "sub", RecordDir::Status::Failed, "file"},
  };
  for (const Case& c : cases) {
    RecordDir record;
    std::string error;
    EXPECT_EQ(record.Prepare(c.dir, error), c.status) << c.dir;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    record.Discard();  // takes nothing that was there before
  }
  // Both files still hold the 4 bytes of "keep", so neither Prepare nor Discard removed or emptied
  // them.
  EXPECT_EQ(ReadBytes(top.path / "full" / "old.png").size(), 4u);
  EXPECT_EQ(ReadBytes(top.path / "file").size(), 4u);
}

}  // namespace
}  // namespace intro
