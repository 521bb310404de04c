// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the command line and the desktop hand the program: the options' texts, and which of the
// arguments and URLs handed over are mail links, pages of the server, pages of other sites, or
// refused.

#include <string>
#include <string_view>
#include <vector>

#include "support/i18n.h"

namespace tarnu {

inline constexpr const char* kVersionOption = "version";
// The texts of --help, in English; --help writes them in the user's language.
inline constexpr const char* kVersionOptionHelp =
    N_("Show the program's name and version, then quit");
inline constexpr const char* kCommandLineParameters =
    // Translators: what may follow the options on the command line, as --help's first line shows
    // it.
    N_("[URL\u2026]");
inline constexpr const char* kCommandLineSummary =
    // Translators: --help's summary; keep its lines shorter than 100 characters, and "mailto:" as
    // it is.
    N_("Tarnu Mail shows your mail server's web client in a window of its own.\n\n"
       "A mailto: link opens the compose screen, a web address on your mail server opens in a new\n"
       "window, and other web addresses go to your web browser. A running Tarnu Mail takes them "
       "over.");
// The scripted test mode's option, shown by --help-test and --help-all only.
inline constexpr const char* kTestGroupName = "test";
inline constexpr const char* kTestGroupDescription = N_("Scripted test mode:");
inline constexpr const char* kTestGroupHelp = N_("Show the scripted test mode's option");
inline constexpr const char* kTestOptionName = "run-test";
// GOption writes an option's help on one line; the break lines it up under its first line.
inline constexpr const char* kTestOptionHelp =
    // Translators: keep the 29 spaces that start the second and third lines, which line them up
    // under the first; SCRIPT and OUTPUT are the option's values.
    N_("Followed by SCRIPT OUTPUT: load the server's home page, run the\n"
       "                             JavaScript file SCRIPT in it and write the result it reports\n"
       "                             to OUTPUT, then quit");
inline constexpr const char* kTestOptionJoinedPaths =
    N_("--run-test takes its script and output paths as the two arguments after it: "
       "--run-test SCRIPT OUTPUT");

// "Tarnu Mail " and the version.
std::string versionLine(std::string_view version);

enum class HandOverKind {
  MailLink,    // a mailto: URL: the compose screen in the first window
  ServerPage,  // a web address on the server: a new mail window
  OtherSite,   // a web address elsewhere: the desktop's web browser
  File,        // a path or a file: URL: refused with a message
  Ignored      // any other URL, as the desktop's links of other schemes are
};

// What a command-line argument or a URL handed over is. The scheme is taken as written: only
// "mailto" in small letters is a mail link, as with links handed over by the desktop; web
// addresses are "http" and "https" in any letter case and must be valid URLs. Nothing else is
// handed on to the desktop: the default handler of a mail scheme in capitals could be this very
// program, and other schemes could start any program.
HandOverKind classifyHandOver(std::string_view argument, std::string_view server);

struct HandOver {
  std::vector<std::string> mailLinks;
  std::vector<std::string> serverPages;
  std::vector<std::string> otherSites;
  // One line for each refused argument, ready to be shown to the user.
  std::vector<std::string> refusals;
  bool anythingToOpen() const {
    return !mailLinks.empty() || !serverPages.empty() || !otherSites.empty();
  }
};

// The desktop entry's New Message action (data/app.tarnu.Mail.desktop.in). A desktop that starts
// the program through D-Bus activates the application's action of this name; others run the
// entry's Exec line, which hands over this empty mail link. Both go the way of a mail link handed
// over, so that the compose screen opens whether or not the program runs or has a window.
inline constexpr const char* kNewMessageAction = "new-message";
inline constexpr const char* kNewMessageLink = "mailto:";

// Sorts the arguments by kind, each list in the arguments' order.
HandOver planHandOver(const std::vector<std::string>& arguments, std::string_view server);

// The line that tells the user a file was refused, naming it as valid UTF-8.
std::string refusalMessage(std::string_view argument);

}  // namespace tarnu
