// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/startup_trace.h"

#include <glib.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>

#include "support/text.h"

namespace tarnu {

namespace {

struct TraceClock {
  bool enabled = false;
  // The process's start on CLOCK_BOOTTIME, the clock the kernel keeps start times on.
  double startMilliseconds = 0;
};

double bootMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

const TraceClock& traceClock() {
  static const TraceClock clock = [] {
    TraceClock made;
    const char* variable = g_getenv("TARNU_TRACE_STARTUP");
    made.enabled = variable && std::string_view(variable) == "1";
    if (!made.enabled) return made;
    long long ticks = processStartTicks(readUtf8File("/proc/self/stat").value_or(""));
    long perSecond = sysconf(_SC_CLK_TCK);
    // Without a start time the lines count from the first phase instead, which still orders them.
    made.startMilliseconds = ticks >= 0 && perSecond > 0
                                 ? static_cast<double>(ticks) * 1000.0 / perSecond
                                 : bootMilliseconds();
    return made;
  }();
  return clock;
}

}  // namespace

bool startupTraceEnabled() {
  return traceClock().enabled;
}

void traceStartup(std::string_view phase) {
  const TraceClock& clock = traceClock();
  if (!clock.enabled) return;
  std::string line = startupTraceLine(bootMilliseconds() - clock.startMilliseconds, phase);
  // One write, so that lines from the program's threads never mix.
  ssize_t written = write(STDERR_FILENO, line.data(), line.size());
  static_cast<void>(written);
}

std::string startupTraceLine(double milliseconds, std::string_view phase) {
  char number[32];
  std::snprintf(number, sizeof number, "%.1f", milliseconds);
  std::string line = "tarnu-trace ";
  line += number;
  line += ' ';
  line += phase;
  line += '\n';
  return line;
}

long long processStartTicks(std::string_view stat) {
  // The command name in parentheses may hold spaces and parentheses itself: the fields are counted
  // from after the last closing parenthesis, where field 3 (the state) begins.
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return -1;
  std::string_view rest = stat.substr(close + 1);
  constexpr int kStartTimeField = 22;
  int field = 2;
  size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && rest[at] == ' ') ++at;
    if (at >= rest.size()) break;
    size_t end = rest.find(' ', at);
    if (end == std::string_view::npos) end = rest.size();
    ++field;
    if (field == kStartTimeField) {
      std::string_view word = rest.substr(at, end - at);
      long long ticks = -1;
      auto [last, error] = std::from_chars(word.data(), word.data() + word.size(), ticks);
      if (error != std::errc() || last != word.data() + word.size() || ticks < 0) return -1;
      return ticks;
    }
    at = end;
  }
  return -1;
}

}  // namespace tarnu
