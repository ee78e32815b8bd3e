// signals.h -- SIGINT, SIGTERM and SIGHUP end the show at the next frame; a
// second one ends the program at once. SIGPIPE is ignored.
#pragma once

namespace intro {

// Called first thing in main, so that a signal at any moment after it ends
// the show as at its next frame. Unblocks the three.
void InstallQuitSignals();
// The signal that asked us to stop, or 0. Safe from any thread.
int QuitSignal();
// The exit code after a show that ended with `code`: 128 + the signal when a
// signal stopped it (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP), else
// `code`.
int ExitCodeAfterSignal(int code);

}  // namespace intro
