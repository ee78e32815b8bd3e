// exit_code.h -- what the program's exit status tells, for every entry (the
// program, its recordings, the page): the one place these numbers are named.
#pragma once

namespace intro {

constexpr int kExitOk = 0;
// The show could not run or end as asked: a module that would not load, a
// window or display that could not be had or was lost, a file that could not
// be written, a start point the show never reached, a show that cannot end.
constexpr int kExitFailed = 1;
// The command line was refused (an unknown option, a bad value, a record
// folder that is not empty): nothing was tried.
constexpr int kExitUsage = 2;
// The show's pages could not be allocated: the number its runtime gave for
// a heap that could not grow.
constexpr int kExitNoMemory = 203;
// Stopped by a signal: this plus the signal's number, as a shell reports it.
constexpr int kExitSignalBase = 128;

}  // namespace intro
