// The real program from the outside: options, help, and a machine without a display.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <array>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Result {
  int code = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream f(path);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Runs the program with the given arguments, with DISPLAY, WAYLAND_DISPLAY and
// SDL_VIDEODRIVER removed from its environment and then `extra_env` added.
// With `stop_when` set, the program gets SIGTERM once its stdout or stderr
// holds that text (or after 20 s). With `cwd` set, it runs there.
Result RunWithoutDisplay(const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env = {},
                         const std::string& stop_when = "", const std::string& cwd = "") {
  // ctest runs tests in parallel: each run gets files of its own.
  static int runs = 0;
  const std::string stem = ::testing::TempDir() + "/cli_" + std::to_string(getpid()) + "_" +
                           std::to_string(++runs);
  const std::string out_path = stem + ".out", err_path = stem + ".err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        s.rfind("SDL_VIDEODRIVER=", 0) == 0)
      continue;
    env_strings.push_back(s);
  }
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_strings = {INTRO_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  Result r;
  pid_t pid = 0;
  if (posix_spawn(&pid, INTRO_BINARY, &actions, nullptr, argv.data(), env.data()) == 0) {
    int status = 0;
    if (!stop_when.empty()) {
      for (int waited = 0; waited < 2000; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if ((Slurp(out_path) + Slurp(err_path)).find(stop_when) != std::string::npos) {
          kill(pid, SIGTERM);
          break;
        }
        usleep(10000);
      }
      if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
      }
    } else {
      waitpid(pid, &status, 0);
    }
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  r.out = Slurp(out_path);
  r.err = Slurp(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return r;
}

int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(Cli, HelpAndVersion) {
  Result help = RunWithoutDisplay({"--help"});
  EXPECT_EQ(help.code, 0);
  // Every option and every key of the window.
  for (const char* item : {"--fullscreen", "--scale", "--renderer", "--fps", "--seed", "--module",
                           "--no-sound", "--record DIR", "--start-at", "--loop", "--volume",
                           "--help", "--version", "Space", "PageDown", "Right, Left", "Home",
                           "F12", "+, -, M", "F11, Alt+Enter", "ESC"})
    EXPECT_NE(help.out.find(item), std::string::npos) << item;
  EXPECT_NE(help.out.find("\n  .  "), std::string::npos) << "the step key";
  EXPECT_EQ(help.err, "");
  Result version = RunWithoutDisplay({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("intro ", 0), 0u);
}

TEST(Cli, BadOptionsGiveOneClearLineAndExitCode2) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, {"--seed", "25:00:00.00"}, {"--fps", "x"}, {"--module"},
        {"--record", "d", "--renderer", "cpu"}, {"--record", "d", "--loop"},
        {"--start-at", "ring", "--record", "d"}, {"--volume", "500"}}) {
    Result r = RunWithoutDisplay(args);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("intro: ", 0), 0u) << r.err;
    EXPECT_LE(Lines(r.err), 2) << r.err;  // the message and a pointer to --help
  }
}

TEST(Cli, NoDisplayIsReportedBeforeAnythingElse) {
  Result r = RunWithoutDisplay({});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "") << "the music never started: no blah";
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--video FILE"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--record DIR"), std::string::npos) << r.err;
}

// Live play in SDL's invisible driver (named, so allowed) with an audio
// driver that does not exist: one line says the show plays silently and why;
// --no-sound says nothing.
TEST(Cli, NoSoundDeviceIsSaidInOneLine) {
  const std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=no-such-driver"};
  Result r = RunWithoutDisplay({"--module", SOUNDTRACK_MODULE}, env, "the show keeps its timing");
  EXPECT_EQ(r.code, 143) << r.err;
  EXPECT_EQ(r.out.rfind("blah\n", 0), 0u) << r.out;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_EQ(r.err.rfind("intro: no sound device (", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("); playing silently, the show keeps its timing\n"), std::string::npos) << r.err;

  Result quiet = RunWithoutDisplay({"--module", SOUNDTRACK_MODULE, "--no-sound"}, env, "blah");
  EXPECT_EQ(quiet.err, "");
}

// A song that cannot be played, live: the kit's line exactly, then the places
// tried (the current directory, then ../share/intro from the program's own
// directory) and how to choose another.
TEST(Cli, AMissingModuleNamesThePlacesTried) {
  const std::filesystem::path empty =
      std::filesystem::path(::testing::TempDir()) / ("cli_empty_" + std::to_string(getpid()));
  std::filesystem::create_directories(empty);
  Result r = RunWithoutDisplay({}, {"SDL_VIDEODRIVER=dummy"}, "", empty.string());
  std::filesystem::remove_all(empty);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  const std::string here = (empty / "brutku.s3m").lexically_normal().string();
  const std::string installed =
      (std::filesystem::canonical(INTRO_BINARY).parent_path() / "../share/intro/brutku.s3m")
          .lexically_normal()
          .string();
  EXPECT_EQ(r.err, "MIDAS Error: File does not exist\nintro: the modules tried were " + here +
                       " and " + installed + "; choose another with --module FILE\n");
}

}  // namespace
