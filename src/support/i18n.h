// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's texts in the user's language, through gettext: _() translates a text where it is
// shown, N_() marks one kept in a constant for translation where it is used, and ngettext() picks
// the plural form of a text with a number. A text with a number or a name in it is a printf
// format ("%s", "%u", "%1$u" where a language may want another order), filled in with
// g_strdup_printf after it is translated; msgfmt --check refuses a translation whose
// placeholders do not match its English text, so a format never gets the wrong arguments.

#include <glib/gi18n-lib.h>

#include <string>
#include <string_view>

namespace tarnu {

// A text kept in a table or constant, marked with N_(), in the user's language. `text` views a
// whole string literal, so that it ends in the literal's NUL. An empty text stays empty: gettext
// would answer it with the catalogue's header.
inline const char* translated(std::string_view text) {
  if (text.empty()) return "";
  return _(text.data());
}

// What turns an English text into the one shown; translated() by default, another where a test
// wants to see what becomes of a translation.
using Translator = const char* (*)(std::string_view english);

// The language a catalogue is in, as its header's "Language:" line names it ("de", "pt_BR"); empty
// when the header names none or is not there.
std::string catalogueLanguage(std::string_view header);

// Sets `key` of a desktop entry's `group` to `english` and, when the program's texts are in
// another language, `key[language]` to its translation, so that the desktop shows the entry in
// the user's language and in English to everyone else.
void setTranslatedString(GKeyFile* entry, const char* group, const char* key, const char* english);

}  // namespace tarnu
