// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/command_line.h"

#include <glib.h>

#include <optional>

#include "navigation/policy.h"
#include "support/glib_memory.h"
#include "support/url_text.h"

namespace tarnu {

std::string versionLine(std::string_view version) {
  return "Tarnu Mail " + std::string(version);
}

HandOverKind classifyHandOver(std::string_view argument, std::string_view server) {
  std::optional<std::string> scheme = schemeOf(argument);
  // Without a scheme the text names a path, as a shell hands it over.
  if (!scheme) return HandOverKind::File;
  if (g_ascii_strcasecmp(scheme->c_str(), "file") == 0) return HandOverKind::File;
  if (*scheme == kMailScheme) return HandOverKind::MailLink;
  bool web = g_ascii_strcasecmp(scheme->c_str(), "http") == 0 ||
             g_ascii_strcasecmp(scheme->c_str(), "https") == 0;
  if (!web || !isValidUrl(argument)) return HandOverKind::Ignored;
  std::string url(argument);
  return sameOrigin(url, server) ? HandOverKind::ServerPage : HandOverKind::OtherSite;
}

HandOver planHandOver(const std::vector<std::string>& arguments, std::string_view server) {
  HandOver plan;
  for (const std::string& argument : arguments) {
    switch (classifyHandOver(argument, server)) {
      case HandOverKind::MailLink:
        plan.mailLinks.push_back(argument);
        break;
      case HandOverKind::ServerPage:
        plan.serverPages.push_back(argument);
        break;
      case HandOverKind::OtherSite:
        plan.otherSites.push_back(argument);
        break;
      case HandOverKind::File:
        plan.refusals.push_back(refusalMessage(argument));
        break;
      case HandOverKind::Ignored:
        break;
    }
  }
  return plan;
}

std::string refusalMessage(std::string_view argument) {
  // Arguments are bytes; the message travels to the terminal of a second start over D-Bus, which
  // carries only UTF-8.
  std::string shown = takeString(g_utf8_make_valid(argument.data(), argument.size()));
  const char* format =
      // Translators: %s is the file as it was given on the command line.
      _("tarnu-mail: %s: Tarnu Mail opens mail links and web addresses, not files");
  return takeString(g_strdup_printf(format, shown.c_str()));
}

}  // namespace tarnu
