// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where the time of a start goes, for whoever measures it. With TARNU_TRACE_STARTUP=1 in the
// environment each phase writes one line to standard error:
//
//   tarnu-trace <milliseconds since the process was started> <phase>
//
// The milliseconds have one decimal; they count from the start time the kernel gives the process
// (/proc/self/stat, in clock ticks, so the origin is known to a tick, 10 ms on most kernels), on
// the clock that start time is kept on. A phase is a word without spaces; one of a window ends in
// ":" and the window's number, counted from 1 in the order the windows were made. Without the
// variable nothing is written and nothing is read.

#include <string>
#include <string_view>

namespace tarnu {

bool startupTraceEnabled();

// Writes the phase's line now, when tracing is on.
void traceStartup(std::string_view phase);

// The line's text for a phase reached `milliseconds` after the start.
std::string startupTraceLine(double milliseconds, std::string_view phase);

// The process's start time in clock ticks since boot, from the text of a /proc/PID/stat file, or
// a negative number when the text is not one.
long long processStartTicks(std::string_view stat);

}  // namespace tarnu
