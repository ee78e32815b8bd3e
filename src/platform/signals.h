// signals.h -- SIGINT and SIGTERM end the show at the next frame.
#pragma once

namespace intro {

void InstallQuitSignals();
// The signal that asked us to stop, or 0.
int QuitSignal();

}  // namespace intro
