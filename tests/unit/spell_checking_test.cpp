// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/spell_checking.h"

#include <gtest/gtest.h>

namespace tarnu {
namespace {

TEST(SpellCheckingLanguages, FromTheLocaleNames) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> languages;
  };
  const Case cases[] = {
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
      {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE.UTF-8", "de_DE", "de", "C"}, {"de_DE", "de"}},
      {{"pt_BR", "pt", "en_GB", "en", "C"}, {"pt_BR", "pt", "en_GB", "en"}},
      {{"C.UTF-8", "C"}, {}},
      {{"POSIX", "C"}, {}},
      {{}, {}},
      // Names no dictionary could have are dropped rather than handed to the engine.
      {{"", ".UTF-8", "@euro", "../../etc/passwd", "en US", "sr_RS@latin"}, {"sr_RS"}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& name : c.names) joined += name + " ";
    EXPECT_EQ(spellCheckingLanguages(c.names), c.languages) << joined;
  }
}

TEST(SpellCheckingLanguages, TheChosenOnesOrTheLocales) {
  const std::vector<std::string> german = {"de_DE.UTF-8", "de_DE", "de", "C"};
  using Languages = std::vector<std::string>;
  EXPECT_EQ(spellCheckingLanguages(std::nullopt, german), (Languages{"de_DE", "de"}));
  EXPECT_EQ(spellCheckingLanguages(Languages{}, german), Languages{});
  EXPECT_EQ(spellCheckingLanguages(Languages{"en_US", "fr_FR"}, german),
            (Languages{"en_US", "fr_FR"}));
  EXPECT_EQ(spellCheckingLanguages(std::nullopt, {"C"}), Languages{});
}

}  // namespace
}  // namespace tarnu

namespace tarnu {
namespace {

TEST(WebLanguages, AreTheLocalesLanguagesAsTags) {
  EXPECT_EQ(webLanguages({"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"}),
            (std::vector<std::string>{"de-DE", "de"}));
  EXPECT_EQ(webLanguages({"C.UTF-8", "C"}), std::vector<std::string>{});
  EXPECT_EQ(webLanguages({"pt_BR@euro", "pt"}), (std::vector<std::string>{"pt-BR", "pt"}));
}

}  // namespace
}  // namespace tarnu
