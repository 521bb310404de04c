// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/page_health.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

using std::chrono::seconds;

TEST(CrashHistory, StopsAtTheThirdCrashWithinAMinute) {
  // Crash times are passed in rather than read from a clock, so the test can place them exactly
  // and needs no waiting.
  const PageClock::time_point start{};
  struct Case {
    std::vector<int> crashSeconds;
    bool lastMayLoadAgain;
  };
  // A crash exactly 60 seconds old no longer counts. At 59 the crashes at 0, 30 and 59 make three
  // and loading stops; at 60 only those at 30 and 60 are left.
  const Case cases[] = {
      {{0}, true},
      {{0, 1}, true},
      {{0, 1, 2}, false},
      {{0, 30, 59}, false},
      {{0, 30, 60}, true},  // the first has aged out
      {{0, 1, 2, 3}, false},
      {{0, 1, 2, 100}, true},
      {{0, 1, 30, 61, 62}, false},  // 30, 61 and 62 lie within one minute
      {{0, 1, 2, 61, 62}, true},    // 2 and 62 are a minute apart
  };
  for (const Case& test : cases) {
    // Each case needs a fresh history, since every call records a crash. Only the answer to the
    // last one is compared.
    CrashHistory history;
    bool mayLoadAgain = true;
    for (int at : test.crashSeconds) mayLoadAgain = history.mayLoadAgain(start + seconds(at));
    EXPECT_EQ(mayLoadAgain, test.lastMayLoadAgain) << ::testing::PrintToString(test.crashSeconds);
  }
}

TEST(PageToLoadAgain, ThePageShownOrTheOneALocalPageStandsIn) {
  using Uri = std::optional<std::string>;
  // The active page wins unless it is absent, empty or about:blank; then the last page set out for
  // is used. If that is absent or about:blank too, there is nothing to load.
  const std::tuple<Uri, Uri, Uri> cases[] = {
      // active, last page set out for, page to load again
      {"https://m.example/#/inbox", "https://m.example/#/", "https://m.example/#/inbox"},
      {"https://m.example/#/inbox", std::nullopt, "https://m.example/#/inbox"},
      {"about:blank", "https://m.example/#/", "https://m.example/#/"},
      {"", "https://m.example/#/", "https://m.example/#/"},
      {std::nullopt, "https://m.example/#/", "https://m.example/#/"},
      {"about:blank", std::nullopt, std::nullopt},
      {"about:blank", "about:blank", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& [active, last, expected] : cases)
    EXPECT_EQ(pageToLoadAgain(active, last), expected)
        << active.value_or("(none)") << " / " << last.value_or("(none)");
}

}  // namespace
}  // namespace tarnu
