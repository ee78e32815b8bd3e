#include "platform/signals.h"

#include <csignal>

namespace intro {
namespace {

volatile std::sig_atomic_t g_quit_signal = 0;

extern "C" void OnQuitSignal(int signal) { g_quit_signal = signal; }

}  // namespace

void InstallQuitSignals() {
  std::signal(SIGINT, OnQuitSignal);
  std::signal(SIGTERM, OnQuitSignal);
}

int QuitSignal() { return g_quit_signal; }

}  // namespace intro
