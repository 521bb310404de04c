// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/page_dialog_rules.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

// Closing the dialog counts as cancelling. For a prompt, an empty answer given with Ok stays an
// empty string, distinct from the nullopt of a dialog that was dismissed.
TEST(DialogAnswers, OkIsTheOnlyYes) {
  EXPECT_TRUE(confirmationAnswer(DialogButton::Ok));
  EXPECT_FALSE(confirmationAnswer(DialogButton::Cancel));
  EXPECT_FALSE(confirmationAnswer(DialogButton::Closed));
  EXPECT_EQ(promptAnswer(DialogButton::Ok, "Ada"), "Ada");
  EXPECT_EQ(promptAnswer(DialogButton::Ok, ""), "");
  EXPECT_EQ(promptAnswer(DialogButton::Cancel, "Ada"), std::nullopt);
  EXPECT_EQ(promptAnswer(DialogButton::Closed, "Ada"), std::nullopt);
}

TEST(MediaCapture, DecisionTable) {
  using enum MediaDecision;
  struct Case {
    bool audio, video, onServer;
    MediaDecision expected;
  };
  // Only sound alone, asked for by a page on the server, is granted. Asking for video as well
  // refuses the whole request, and so does asking for neither.
  const Case cases[] = {
      {true, false, true, Grant}, {false, true, true, Deny},  {true, true, true, Deny},
      {true, false, false, Deny}, {false, true, false, Deny}, {true, true, false, Deny},
      {false, false, true, Deny},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decideMediaCapture(c.audio, c.video, c.onServer), c.expected)
        << c.audio << c.video << c.onServer;
}

}  // namespace
}  // namespace tarnu
