// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The languages the engine checks spelling in: those of the user's locale, as GLib lists them
// (most preferred first, "en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"). The engine then keeps
// the ones it has a dictionary for, so a language without one is never checked against another.

#include <string>
#include <vector>

#include "settings/settings.h"

namespace tarnu {

// A language no dictionary is for: the C locale's name, which no language has.
inline constexpr const char* kNoSpellingDictionary = "C";

// Each locale name as a dictionary tag ("en_US.UTF-8" and "en_US@euro" become "en_US"), once,
// in the order given; the C and POSIX locales, which name no language, are left out.
std::vector<std::string> spellCheckingLanguages(const std::vector<std::string>& localeNames);

// The same languages as the web asks for them in Accept-Language and navigator.languages: language
// tags ("de_DE" becomes "de-DE"), most preferred first.
std::vector<std::string> webLanguages(const std::vector<std::string>& localeNames);

// The languages spelling is checked in: those the settings name, none when they say so, and the
// locale's (as above) when they leave it to the locale.
std::vector<std::string> spellCheckingLanguages(const SpellingLanguages& chosen,
                                                const std::vector<std::string>& localeNames);

}  // namespace tarnu
