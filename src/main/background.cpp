// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/background.h"

#include "main/accounts.h"
#include "main/launch.h"

namespace tarnu {

namespace {

// The characters an Exec line reserves: an argument holding one is quoted.
bool needsQuotes(std::string_view argument) {
  if (argument.empty()) return true;
  for (char c : argument)
    if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) return true;
  return false;
}

std::string quoteForExec(std::string_view argument) {
  std::string quoted;
  bool quotes = needsQuotes(argument);
  if (quotes) quoted += '"';
  for (char c : argument) {
    // Inside quotes these four take a backslash; a per cent sign is a field code unless doubled.
    if (quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (quotes) quoted += '"';
  return quoted;
}

}  // namespace

std::vector<std::string> loginStartCommand(std::string program,
                                           const std::optional<std::string>& account) {
  std::vector<std::string> command = {std::move(program)};
  if (account) command.push_back(std::string("--") + kAccountOption + "=" + *account);
  command.push_back(std::string("--") + kBackgroundOption);
  return command;
}

std::string autostartPath(std::string_view configDirectory, std::string_view applicationId) {
  std::string directory(configDirectory);
  std::string file = std::string(applicationId) + ".desktop";
  GCharPtr path(g_build_filename(directory.c_str(), "autostart", file.c_str(), nullptr));
  return path.get();
}

std::optional<std::string> execLine(const std::vector<std::string>& command) {
  std::string exec;
  for (const std::string& argument : command) {
    if (!g_utf8_validate(argument.data(), static_cast<gssize>(argument.size()), nullptr))
      return std::nullopt;
    if (!exec.empty()) exec += ' ';
    exec += quoteForExec(argument);
  }
  if (exec.empty()) return std::nullopt;
  return exec;
}

std::optional<std::string> autostartEntry(const std::vector<std::string>& command) {
  std::optional<std::string> exec = execLine(command);
  if (!exec) return std::nullopt;
  GKeyFilePtr entry(g_key_file_new());
  constexpr const char* kGroup = "Desktop Entry";
  g_key_file_set_string(entry.get(), kGroup, "Type", "Application");
  g_key_file_set_string(entry.get(), kGroup, "Name", "Tarnu Mail");
  g_key_file_set_string(entry.get(), kGroup, "Comment",
                        "Keeps your mail running in the background");
  g_key_file_set_string(entry.get(), kGroup, "Icon", std::string(kApplicationId).c_str());
  // The key file escapes what the string itself needs: backslashes and line breaks.
  g_key_file_set_string(entry.get(), kGroup, "Exec", exec->c_str());
  g_key_file_set_boolean(entry.get(), kGroup, "Terminal", FALSE);
  g_key_file_set_boolean(entry.get(), kGroup, "X-GNOME-Autostart-enabled", TRUE);
  GCharPtr text(g_key_file_to_data(entry.get(), nullptr, nullptr));
  return std::string(text.get());
}

std::string portalRequestPath(std::string_view uniqueName, std::string_view token) {
  std::string sender(uniqueName.starts_with(':') ? uniqueName.substr(1) : uniqueName);
  for (char& c : sender)
    if (c == '.') c = '_';
  return "/org/freedesktop/portal/desktop/request/" + sender + "/" + std::string(token);
}

GVariantPtr backgroundRequestOptions(std::string_view token, bool autostart,
                                     const std::vector<std::string>& command) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  std::string handle(token);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(handle.c_str()));
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(kBackgroundReason));
  g_variant_builder_add(&options, "{sv}", "autostart", g_variant_new_boolean(autostart));
  GVariantBuilder commandLine;
  g_variant_builder_init(&commandLine, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& argument : command)
    g_variant_builder_add(&commandLine, "s", argument.c_str());
  g_variant_builder_add(&options, "{sv}", "commandline", g_variant_builder_end(&commandLine));
  g_variant_builder_add(&options, "{sv}", "dbus-activatable", g_variant_new_boolean(FALSE));
  return GVariantPtr(g_variant_ref_sink(g_variant_builder_end(&options)));
}

bool usesPortals(bool sandboxed, const char* gtkUsePortal, const char* gioUsePortals) {
  auto on = [](const char* value) { return value && value[0] == '1'; };
  return sandboxed || on(gtkUsePortal) || on(gioUsePortals);
}

}  // namespace tarnu
