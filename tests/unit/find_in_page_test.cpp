// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/find_in_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tarnu {
namespace {

// Runs the steps on a fresh search and records the label after each.
std::vector<std::string> labels(const std::vector<std::function<void(FindMatches&)>>& steps) {
  FindMatches matches;
  std::vector<std::string> seen;
  for (const auto& step : steps) {
    step(matches);
    seen.push_back(matches.label());
  }
  return seen;
}

const auto start = [](FindMatches& m) { m.start(); };
const auto next = [](FindMatches& m) { m.next(); };
const auto previous = [](FindMatches& m) { m.previous(); };
auto counted(uint32_t count) {
  return [count](FindMatches& m) { m.counted(count); };
}

TEST(FindMatches, CountsAndWrapsAroundBothEnds) {
  EXPECT_EQ(labels({start, counted(5), next, next, next, next, next, previous, previous}),
            (std::vector<std::string>{"", "1 of 5", "2 of 5", "3 of 5", "4 of 5", "5 of 5",
                                      "1 of 5", "5 of 5", "4 of 5"}));
}

TEST(FindMatches, OneMatchStaysOnIt) {
  EXPECT_EQ(labels({start, counted(1), next, previous}),
            (std::vector<std::string>{"", "1 of 1", "1 of 1", "1 of 1"}));
}

TEST(FindMatches, NoMatches) {
  EXPECT_EQ(labels({start, counted(0), next, previous}),
            (std::vector<std::string>{"", "No matches", "No matches", "No matches"}));
}

TEST(FindMatches, ANewTextStartsAtTheFirstMatchAgain) {
  EXPECT_EQ(labels({start, counted(5), next, next, start, counted(2)}),
            (std::vector<std::string>{"", "1 of 5", "2 of 5", "3 of 5", "", "1 of 2"}));
}

TEST(FindMatches, StepsBeforeTheCountArriveAreKept) {
  // Enter pressed quickly after typing: the count comes in after the step.
  EXPECT_EQ(labels({start, next, counted(5)}), (std::vector<std::string>{"", "", "2 of 5"}));
  // A late count smaller than the steps taken falls back to the first match.
  EXPECT_EQ(labels({start, next, next, counted(2)}),
            (std::vector<std::string>{"", "", "", "1 of 2"}));
}

TEST(FindMatches, MoreThanTheEngineCounts) {
  FindMatches matches;
  matches.start();
  matches.counted(kMoreThanMaximumMatches);
  EXPECT_EQ(matches.label(), "1 of more than 1000");
  matches.previous();
  EXPECT_EQ(matches.label(), "1 of more than 1000");
  for (int i = 0; i < 1200; ++i) matches.next();
  EXPECT_EQ(matches.label(), "1201 of more than 1000");
}

TEST(FindMatches, ClearedOrNeverStartedShowsNothing) {
  EXPECT_EQ(labels({counted(5), next}), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(labels({start, counted(5), [](FindMatches& m) { m.clear(); }, counted(3)}),
            (std::vector<std::string>{"", "1 of 5", "", ""}));
}

}  // namespace
}  // namespace tarnu
