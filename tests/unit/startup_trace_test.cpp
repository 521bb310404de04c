// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/startup_trace.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

TEST(StartupTrace, LineFormat) {
  EXPECT_EQ(startupTraceLine(0, "main"), "tarnu-trace 0.0 main\n");
  EXPECT_EQ(startupTraceLine(1234.56, "load-committed:2"), "tarnu-trace 1234.6 load-committed:2\n");
}

TEST(StartupTrace, StartTimeFromStat) {
  // Field 22 counted from the pid; the name may hold spaces and parentheses.
  const std::string after =
      " S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 987654 1000 100 18446744073709551615";
  struct Case {
    std::string stat;
    long long ticks;
  };
  const Case cases[] = {
      {"42 (tarnu-mail)" + after, 987654},
      {"42 (a ) b (c))" + after, 987654},
      {"42 (tarnu-mail)   S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 77", 77},
      {"", -1},
      {"42 tarnu-mail S 1 1", -1},
      {"42 (tarnu-mail) S 1 1 1", -1},
      {"42 (tarnu-mail) S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 -5 1000", -1},
      {"42 (tarnu-mail) S 1 1 1 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 1 0 12x 1000", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(processStartTicks(c.stat), c.ticks) << c.stat;
}

}  // namespace
}  // namespace tarnu
