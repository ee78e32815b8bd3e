/*
 * Runs a test's program as a child process and collects its output and exit code, with the
 * temporary directories and text helpers that go with it. Program's constructor spawns the child
 * with stdout and stderr going to files in its own TempDir, so they can be read while it runs and
 * no full pipe stalls it. pid_, status_ and ended_ record whether the child has been reaped, and
 * the other methods consult them before they wait or signal.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "support/checksum.h"
#include "support/program.h"
#include "support/temp_dir.h"

extern char** environ;

namespace intro::test {
namespace fs = std::filesystem;

fs::path MakeTempDir(const std::string& prefix) {
  // mkdtemp writes the chosen name over the six X's, so the string must be writable and afterwards
  // holds the real path.
  std::string pattern = (fs::path(::testing::TempDir()) / (prefix + "_XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error(pattern + ": cannot make the directory: " + std::strerror(errno));
  return pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure instead of throwing, which in a destructor
  // would end the test run.
  std::error_code ec;
  fs::remove_all(path, ec);
}

std::string Hex16(std::uint64_t h) {
  // 16 digits and the terminating null.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

std::vector<std::string> Command(const std::string& program, std::string_view args) {
  std::vector<std::string> argv = {program};
  for (std::size_t at = 0; at < args.size();) {
    // The last word has no space after it, so npos is cut to the size. "a  b" gives "a", an empty
    // stretch at 2 that is skipped, then "b".
    const std::size_t end = std::min(args.find(' ', at), args.size());
    if (end > at) argv.emplace_back(args.substr(at, end - at));
    at = end + 1;
  }
  return argv;
}

namespace {

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Shown(const std::string& s) {
  // The = keeps the match to the whole name: DISPLAY_X=1 passes through.
  return s.rfind("DISPLAY=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
         s.rfind("SDL_VIDEODRIVER=", 0) == 0;
}

}  // namespace

Program::Program(std::vector<std::string> argv, ProgramSetup setup) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (!Shown(*e)) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), setup.env.begin(), setup.env.end());
  std::vector<char*> env, args;
  // Pointers are taken only once env_strings is complete, since growing it could move the strings.
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  for (std::string& s : argv) args.push_back(s.data());
  args.push_back(nullptr);
  if (argv.empty()) return;

  const std::string out = (files_.path / "stdout").string(), err = (files_.path / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // A pipe's writing end, its reading end closed at once.
  int closed[2] = {-1, -1};
  // With no reader left, a write raises SIGPIPE, or fails with EPIPE if that is ignored. O_CLOEXEC
  // keeps the spare descriptor out of the child; the dup2 copy stays open.
  if ((setup.closed_stdout || setup.closed_stderr) && pipe2(closed, O_CLOEXEC) == 0) close(closed[0]);
  const auto output = [&](int fd, bool to_closed, const std::string& path) {
    if (to_closed && closed[1] >= 0)
      posix_spawn_file_actions_adddup2(&actions, closed[1], fd);
    else
      posix_spawn_file_actions_addopen(&actions, fd, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  };
  output(1, setup.closed_stdout, out);
  output(2, setup.closed_stderr, err);
  if (!setup.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup.cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : setup.blocked) sigaddset(&blocked, signal);
  posix_spawnattr_setsigmask(&attributes, &blocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // posix_spawnp: a bare name is looked up in PATH, as a shell does.
  if (posix_spawnp(&pid_, args[0], &actions, &attributes, args.data(), env.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (closed[1] >= 0) close(closed[1]);
}

Program::~Program() {
  // Ended reaps a child that has already finished, so the kill cannot hit a reused pid. files_ is
  // destroyed after this body, once the child is gone.
  if (started() && !Ended()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
}

std::string Program::Out() const { return Slurp(files_.path / "stdout"); }
std::string Program::Err() const { return Slurp(files_.path / "stderr"); }

bool Program::Ended() {
  if (!ended_ && started() && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return ended_ || !started();
}

bool Program::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // Asks once more, as the program may have done it just before ending.
    if (Ended() || std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool Program::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return (Out() + Err()).find(text) != std::string::npos; }, timeout);
}

void Program::Signal(int signal) const {
  if (started() && !ended_) kill(pid_, signal);
}

ProgramRun Program::Finish() {
  ProgramRun r;
  if (started()) {
    if (!ended_ && waitpid(pid_, &status_, 0) == pid_) ended_ = true;
    if (WIFEXITED(status_)) r.code = WEXITSTATUS(status_);
    else if (WIFSIGNALED(status_)) r.code = 128 + WTERMSIG(status_);
  }
  r.out = Out();
  r.err = Err();
  return r;
}

ProgramRun RunProgram(std::vector<std::string> argv, ProgramSetup setup) {
  return Program(std::move(argv), std::move(setup)).Finish();
}

}  // namespace intro::test
