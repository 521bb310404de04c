// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The spelling dictionaries installed on this machine, as the web engine finds them: through
// Enchant, from every provider it has (Hunspell, Aspell, Nuspell, …), the user's own included.

#include <string>
#include <vector>

namespace tarnu {

// The dictionaries' language tags ("de_DE", "en_US"), each once, sorted.
std::vector<std::string> installedDictionaries();

}  // namespace tarnu
