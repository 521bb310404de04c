// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's texts in the user's language, through gettext: _() translates a text where it is
// shown, N_() marks one kept in a constant for translation where it is used, and ngettext() picks
// the plural form of a text with a number.

#include <glib/gi18n-lib.h>
