// program.h -- the tests' one way to run a program (the intro, mostly) as a
// user would from a shell: its arguments, a working directory, stdin from
// /dev/null, stdout and stderr kept apart, and the exit code (128 + the
// signal when a signal ended it). SIGPIPE is set back to its default for it,
// as a shell does, whatever the test runner does with it. No display reaches it: DISPLAY,
// WAYLAND_DISPLAY and SDL_VIDEODRIVER are taken out of its environment
// before the test's own variables are added, so that no test opens a window
// on the machine it runs on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace intro::test {

struct ProgramRun {
  int code = -1;  // -1: it could not be started
  std::string out, err;
};

struct ProgramSetup {
  std::filesystem::path cwd;     // empty: the test's own
  std::vector<std::string> env;  // NAME=VALUE, added to the environment
  // stdout, stderr: a pipe whose reader has gone (`intro | true`, a closed
  // terminal), so every write to it fails; nothing of it is kept.
  bool closed_stdout = false, closed_stderr = false;
  // Signals it starts with blocked (a signal sent to it then waits until it
  // unblocks them).
  std::vector<int> blocked = {};
};

// PROGRAM then the words of ARGS split at spaces (the arguments of a test's
// table, none with a space of its own).
std::vector<std::string> Command(const std::string& program, std::string_view args);

// A program started by a test, which may watch it, wait for something it
// does, signal it and collect it. One that is still running when this goes
// is killed and reaped.
class Program {
 public:
  explicit Program(std::vector<std::string> argv, ProgramSetup setup = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }
  // What it has written so far.
  std::string Out() const;
  std::string Err() const;
  // Polls done() every 10 ms until it holds (true), the program has ended or
  // the timeout has passed (done()'s last answer then). The timeouts are
  // generous: they only bound a test that went wrong.
  bool WaitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(120));
  // WaitUntil its stdout or stderr holds text.
  bool WaitForOutput(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(120));
  void Signal(int signal) const;
  // Waits for it to end: its exit code and all it wrote.
  ProgramRun Finish();

 private:
  bool Ended();
  TempDir files_{"program"};
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// Runs it to its end.
ProgramRun RunProgram(std::vector<std::string> argv, ProgramSetup setup = {});

}  // namespace intro::test
