// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The languages the engine checks spelling in: those of the user's locale, as GLib lists them
// (most preferred first, "en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"). The engine then keeps
// the ones it has a dictionary for, so a language without one is never checked against another.

#include <string>
#include <vector>

namespace tarnu {

// Each locale name as a dictionary tag ("en_US.UTF-8" and "en_US@euro" become "en_US"), once,
// in the order given; the C and POSIX locales, which name no language, are left out.
std::vector<std::string> spellCheckingLanguages(const std::vector<std::string>& localeNames);

}  // namespace tarnu
