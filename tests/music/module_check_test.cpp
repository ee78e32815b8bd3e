// The failures of the player's start, each once through the check and once
// through the program itself: the message after "MIDAS Error: ", exit code 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "music/fixtures.h"
#include "music/module_check.h"
#include "music/module_player.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace intro {
namespace {

namespace fs = std::filesystem;

std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

// One module of 4 orders, 1 instrument, 3 patterns; and where its parts lie.
struct Layout {
  std::vector<std::uint8_t> bytes = fixtures::SongBytes({0, 1, 2, 1});
  std::size_t orders = 0x60;
  std::size_t pointers = 0x60 + 4;
  std::size_t instrument = U16(bytes, 0x64) * 16u;
  std::size_t pattern = U16(bytes, 0x66 + 2) * 16u;  // the second pattern
  std::size_t sample = ((bytes[instrument + 0x0D] << 16) | U16(bytes, instrument + 0x0E)) * 16u;
  std::size_t sample_end = sample + U16(bytes, instrument + 0x10);
};

// What stands at the module's path: a file of the bytes, nothing, a
// directory, a FIFO nobody writes to, a device that never ends (/dev/zero)
// or a sparse file larger than any module.
enum class Make : std::uint8_t { File, Missing, Directory, Fifo, Zero, Huge };

struct Case {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::string message;
  Make make = Make::File;
  std::string what = {};  // what the program's hint says of the file, if anything
};

std::vector<Case> Cases() {
  const Layout m;
  auto cut = [&](std::size_t size) {
    return std::vector<std::uint8_t>(m.bytes.begin(), m.bytes.begin() + static_cast<long>(size));
  };
  auto patched = [&](std::size_t at, std::uint8_t value) {
    auto b = m.bytes;
    b[at] = value;
    return b;
  };
  std::vector<Case> cases = {
      {"missing", {}, kErrorNoFile, Make::Missing},
      {"directory", {}, "Invalid file handle", Make::Directory, ", a directory, not a file"},
      {"fifo", {}, "Invalid file handle", Make::Fifo, ", a FIFO (named pipe), not a file"},
      {"dev_zero", {}, "Invalid file handle", Make::Zero, ", a device, not a file"},
      {"over_64_mb", {}, "Out of conventional memory", Make::Huge,
       ", a file of over 64 MB, larger than any module"},
      {"no_signature", patched(0x2C + 3, 'N'), kErrorInvalidModule},
      {"all_end_markers", fixtures::SongBytes({255, 255, 255, 255}), kErrorInvalidModule},
      {"empty_file", {}, kErrorEndOfFile},
      {"inside_header", cut(0x50), kErrorEndOfFile},
      {"inside_orders", cut(m.orders + 3), kErrorEndOfFile},
      {"inside_parapointers", cut(m.pointers + 5), kErrorEndOfFile},
      {"inside_instrument", cut(m.instrument + 0x40), kErrorEndOfFile},
      {"inside_pattern", cut(m.pattern + 9), kErrorEndOfFile},
      {"inside_sample_data", cut(m.sample_end - 1), kErrorEndOfFile},
      // Not an ST3 module type: passes the checks, the library refuses it.
      {"library_rejects", patched(0x1D, 7), "error loading file"},
  };
  return cases;
}

// Lays the case out in dir; returns its path.
fs::path MakeFile(const Case& c, const fs::path& dir) {
  const fs::path path = dir / (c.name + ".s3m");
  switch (c.make) {
    case Make::File: fixtures::WriteFile(path, c.bytes); break;
    case Make::Missing: break;
    case Make::Directory: fs::create_directories(path); break;
    case Make::Fifo: EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path; break;
    case Make::Zero: return "/dev/zero";
    case Make::Huge:
      // A valid module's start, then holes up to one byte past 64 MB.
      fixtures::WriteFile(path, Layout().bytes);
      fs::resize_file(path, (std::uintmax_t{64} << 20) + 1);
      break;
  }
  return path;
}

TEST(ModuleCheck, TheWriterPassesIt) {
  const Layout m;
  std::vector<std::uint8_t> orders;
  EXPECT_EQ(CheckModule(m.bytes, &orders), "");
  EXPECT_EQ(orders, (std::vector<std::uint8_t>{0, 1, 2, 1}));
  EXPECT_EQ(m.sample_end, m.bytes.size());  // the cut points above are inside the file
}

TEST(ModuleCheck, FailuresReadAsTheKitsMessages) {
  const test::TempDir temp("check");
  const fs::path& dir = temp.path;
  for (const Case& c : Cases()) {
    std::string error;
    EXPECT_EQ(ModulePlayer::OpenFile(MakeFile(c, dir).string(), error), nullptr) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(ModuleCheck, ResolvePosition) {
  const std::vector<std::uint8_t> orders = {0, 254, 1, 255, 2, 254, 255, 255};
  const struct {
    int n, expected;
  } cases[] = {{0, 0}, {2, 2}, {1, 2},  {3, 4},  {4, 4},   {5, 0},
               {6, 0}, {8, 0}, {99, 0}, {-1, 0}, {-300, 0}};
  for (const auto& c : cases) EXPECT_EQ(ResolvePosition(orders, c.n), c.expected) << c.n;
  const std::vector<std::uint8_t> skip_first = {254, 3};
  EXPECT_EQ(ResolvePosition(skip_first, 7), 1);
  const std::vector<std::uint8_t> no_pattern = {254, 255};
  EXPECT_EQ(ResolvePosition(no_pattern, 1), 0);
}

// The real program, off-line so that it needs no display: nothing on stdout,
// the kit's error line on stderr and then a line that names the file it tried
// and how to choose another, exit code 1, and no record folder left (the
// module is checked before anything is made).
TEST(ModuleCheck, TheProgramReportsThem) {
  const fs::path binary = INTRO_BINARY;
  ASSERT_TRUE(fs::exists(binary)) << binary << " is not built";
  const test::TempDir temp("program");
  const fs::path& dir = temp.path;
  for (const Case& c : Cases()) {
    const fs::path module = MakeFile(c, dir);
    const fs::path record = dir / (c.name + ".rec");
    test::Program program({binary.string(), "--record", record.string(), "--module", module.string()});
    // Within a second, it says; a program still reading is cut off long before the suite is.
    if (!program.WaitUntil([] { return false; }, std::chrono::seconds(10))) program.Signal(SIGKILL);
    const test::ProgramRun r = program.Finish();
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "MIDAS Error: " + c.message + "\nintro: the module tried was " +
                                fs::path(module).lexically_normal().string() + c.what +
                                "; choose another with --module FILE\n")
        << c.name;
    EXPECT_FALSE(fs::exists(record)) << c.name;
  }
}

}  // namespace
}  // namespace intro
