// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/background.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace tarnu {
namespace {

using Command = std::vector<std::string>;

TEST(AutostartPath, IsTheProgramsEntryInTheAutostartFolder) {
  EXPECT_EQ(autostartPath("/home/ada/.config"),
            "/home/ada/.config/autostart/app.tarnu.Mail.desktop");
}

// The command a desktop runs for the entry: the key file's string, its field codes expanded (the
// entry has only "%%"), then split as GLib's desktop entries are.
Command commandOf(const std::string& entry) {
  GKeyFilePtr keyFile(g_key_file_new());
  EXPECT_TRUE(g_key_file_load_from_data(keyFile.get(), entry.c_str(), entry.size(), G_KEY_FILE_NONE,
                                        nullptr))
      << entry;
  GCharPtr exec(g_key_file_get_string(keyFile.get(), "Desktop Entry", "Exec", nullptr));
  std::string expanded;
  for (const char* at = exec.get(); at && *at; ++at) {
    expanded += *at;
    if (at[0] == '%' && at[1] == '%') ++at;
  }
  char** argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(expanded.c_str(), nullptr, &argv, nullptr)) << expanded;
  Command command;
  for (char** argument = argv; argument && *argument; ++argument) command.emplace_back(*argument);
  g_strfreev(argv);
  return command;
}

TEST(LoginStartCommand, StartsOutOfSight) {
  EXPECT_EQ(loginStartCommand("/usr/bin/tarnu-mail"),
            (Command{"/usr/bin/tarnu-mail", "--background"}));
}

TEST(AutostartEntry, RunsExactlyTheCommand) {
  const Command cases[] = {
      {"/usr/bin/tarnu-mail", "--background"},
      {"tarnu-mail", "--background"},
      {"/opt/Tarnu Mail/bin/tarnu-mail", "--background"},
      {"/home/ada/$HOME/`id`/\"q\"/back\\slash/100%/it's/tarnu-mail", "--background"},
      {"/tmp/a;b|c&d<e>f~g*h?i#j(k)l/tarnu-mail", "--background"},
      {"/tmp/caf\u00e9/tarnu-mail", ""},
  };
  for (const Command& command : cases) {
    std::optional<std::string> entry = autostartEntry(command);
    ASSERT_TRUE(entry) << command[0];
    EXPECT_EQ(commandOf(*entry), command) << *entry;
    EXPECT_NE(entry->find("[Desktop Entry]\nType=Application\n"), std::string::npos) << *entry;
    EXPECT_NE(entry->find("\nIcon=app.tarnu.Mail\n"), std::string::npos) << *entry;
  }
}

TEST(AutostartEntry, QuotesTheExecLineAsDesktopsReadIt) {
  // Inside double quotes an Exec line escapes ", `, $ and \ with a backslash, and the key
  // file doubles every backslash again; "%" is doubled outside and in.
  std::optional<std::string> entry = autostartEntry({"/a b/$x`y\"z\\w%", "--run=100%"});
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find("\nExec=\"/a b/\\\\$x\\\\`y\\\\\"z\\\\\\\\w%%\" --run=100%%\n"),
            std::string::npos)
      << *entry;
}

TEST(AutostartEntry, RefusesWhatAnEntryCannotHold) {
  EXPECT_EQ(autostartEntry({}), std::nullopt);
  EXPECT_EQ(autostartEntry({"/tmp/caf\xe9/tarnu-mail", "--background"}), std::nullopt);
}

TEST(PortalRequestPath, NamesTheSenderAndToken) {
  EXPECT_EQ(portalRequestPath(":1.42", "tarnu7"),
            "/org/freedesktop/portal/desktop/request/1_42/tarnu7");
  EXPECT_EQ(portalRequestPath(":12.3.4", "t"), "/org/freedesktop/portal/desktop/request/12_3_4/t");
}

TEST(BackgroundRequestOptions, CarryTheRequest) {
  for (bool autostart : {true, false}) {
    GVariantPtr options =
        backgroundRequestOptions("tarnu9", autostart, {"tarnu-mail", "--background"});
    ASSERT_TRUE(g_variant_is_of_type(options.get(), G_VARIANT_TYPE_VARDICT));
    const char* token = nullptr;
    const char* reason = nullptr;
    gboolean requestedAutostart = !autostart;
    gboolean activatable = TRUE;
    const char** command = nullptr;
    EXPECT_TRUE(g_variant_lookup(options.get(), "handle_token", "&s", &token));
    EXPECT_STREQ(token, "tarnu9");
    EXPECT_TRUE(g_variant_lookup(options.get(), "reason", "&s", &reason));
    // The portal refuses a reason longer than 256 characters.
    EXPECT_LE(g_utf8_strlen(reason, -1), 256);
    EXPECT_TRUE(g_variant_lookup(options.get(), "autostart", "b", &requestedAutostart));
    EXPECT_EQ(requestedAutostart != FALSE, autostart);
    EXPECT_TRUE(g_variant_lookup(options.get(), "dbus-activatable", "b", &activatable));
    EXPECT_FALSE(activatable);
    EXPECT_TRUE(g_variant_lookup(options.get(), "commandline", "^a&s", &command));
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command[0], "tarnu-mail");
    EXPECT_STREQ(command[1], "--background");
    EXPECT_EQ(command[2], nullptr);
    g_free(command);
  }
}

TEST(UsesPortals, AsGlibDecidesForItsOwn) {
  EXPECT_TRUE(usesPortals(true, nullptr, nullptr));
  EXPECT_TRUE(usesPortals(false, "1", nullptr));
  EXPECT_TRUE(usesPortals(false, nullptr, "1"));
  EXPECT_FALSE(usesPortals(false, nullptr, nullptr));
  EXPECT_FALSE(usesPortals(false, "0", "0"));
  EXPECT_FALSE(usesPortals(false, "", "yes"));
}

}  // namespace
}  // namespace tarnu

namespace tarnu {
namespace {

TEST(LoginStartCommand, StartsTheAccountItBelongsTo) {
  EXPECT_EQ(loginStartCommand("/usr/bin/tarnu-mail", std::string("work")),
            (std::vector<std::string>{"/usr/bin/tarnu-mail", "--account=work", "--background"}));
  EXPECT_EQ(autostartPath("/home/ada/.config", "app.tarnu.Mail.Account.work"),
            "/home/ada/.config/autostart/app.tarnu.Mail.Account.work.desktop");
}

}  // namespace
}  // namespace tarnu
