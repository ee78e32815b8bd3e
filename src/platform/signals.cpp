#include "platform/signals.h"

#include <atomic>
#include <csignal>

#include "base/exit_code.h"

namespace intro {
namespace {

std::atomic<int> g_quit_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

extern "C" void OnQuitSignal(int signal) { g_quit_signal.store(signal, std::memory_order_relaxed); }

}  // namespace

void InstallQuitSignals() {
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // The first signal asks the show to stop at its next frame; the handler is
  // then reset, so a second one ends a program that does not stop.
  action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);  // the terminal closed: as SIGTERM
  // A parent may have started us with them blocked; one that came meanwhile
  // is handled now.
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGHUP);
  sigprocmask(SIG_UNBLOCK, &quit, nullptr);
  // The program's own output never stops its work: a stdout or stderr that
  // nobody reads any more (`intro | head -1`, a terminal gone) makes writes
  // to it fail, which the streams absorb, instead of ending the program.
  std::signal(SIGPIPE, SIG_IGN);
}

int QuitSignal() { return g_quit_signal.load(std::memory_order_relaxed); }

int ExitCodeAfterSignal(int code) {
  const int signal = QuitSignal();
  return signal != 0 ? kExitSignalBase + signal : code;
}

}  // namespace intro
