// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/accounts.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "settings/settings.h"
#include "support/glib_memory.h"

namespace tarnu {
namespace {

TEST(AccountId, IsSafeForFileNamesAndApplicationIdsWhateverWasTyped) {
  struct Case {
    const char* name;
    std::vector<std::string> taken;
    const char* expected;
  };
  const std::string longName(200, 'x');
  const Case cases[] = {
      {"Work", {}, "work"},
      {"  Home  Mail ", {}, "home_mail"},
      {"Work", {"work"}, "work_2"},
      {"work", {"work", "work_2"}, "work_3"},
      {"../../etc/passwd", {}, "etc_passwd"},
      {"a/b\\c.d", {}, "a_b_c_d"},
      {".hidden", {}, "hidden"},
      {"2024 club", {}, "a2024_club"},
      {"Büro", {}, "buro"},
      {"日本語", {}, "account"},
      {"日本語", {"account"}, "account_2"},
      {"", {}, "account"},
      {"$(rm -rf ~); `x`", {}, "rm_rf_x"},
      {"\xff\xfe", {}, "account"},
      {"Family-Domain.org", {}, "family_domain_org"},
  };
  for (const Case& c : cases) {
    std::string id = accountIdFor(c.name, c.taken);
    EXPECT_EQ(id, c.expected) << c.name;
    EXPECT_TRUE(isAccountId(id)) << id;
    EXPECT_TRUE(g_application_id_is_valid(applicationIdFor(id).c_str())) << id;
  }
  std::string longId = accountIdFor(longName, {});
  EXPECT_EQ(longId.size(), kAccountIdLength);
  std::string longTaken = accountIdFor(longName, {longId});
  EXPECT_EQ(longTaken.size(), kAccountIdLength);
  EXPECT_TRUE(longTaken.ends_with("_2"));
}

TEST(AccountId, OnlyTheProgramsOwnFormCounts) {
  for (const char* id : {"work", "a2", "home_mail", "x"}) EXPECT_TRUE(isAccountId(id)) << id;
  for (const char* id : {"", "Work", "2work", "_work", "wo rk", "wo.rk", "../x", "w/x", "wörk",
                         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})
    EXPECT_FALSE(isAccountId(id)) << id;
}

TEST(AccountName, EmptyAndTakenNamesAreRefusedInWords) {
  std::vector<Account> existing = {{"work", "Work"}, {"buro", "Büro"}};
  EXPECT_EQ(accountNameProblem("Home", existing), std::nullopt);
  EXPECT_EQ(accountNameProblem("", existing), "Enter a name for the account.");
  EXPECT_EQ(accountNameProblem(" \t ", existing), "Enter a name for the account.");
  EXPECT_EQ(accountNameProblem("  WORK ", existing),
            "There is already an account named \u201CWork\u201D.");
  EXPECT_EQ(accountNameProblem("B\u00DCRO", existing),
            "There is already an account named \u201CB\u00FCro\u201D.");
  EXPECT_TRUE(accountNameProblem("\xff", existing).has_value());
}

TEST(AccountServer, TakesWhatTheServerDialogTakes) {
  EXPECT_EQ(accountServerProblem("mail.example.org"), std::nullopt);
  EXPECT_EQ(accountServerProblem("http://127.0.0.1:8080/webmail/"), std::nullopt);
  EXPECT_EQ(accountServerProblem("  "), "Enter the address of the account's mail server.");
  EXPECT_EQ(accountServerProblem("mail example org"),
            "\u201Cmail example org\u201D is not a web address.");
  EXPECT_TRUE(accountServerProblem("https://").has_value());
}

TEST(AccountArgument, IsReadBeforeTheTestMode) {
  using Arguments = std::vector<std::string>;
  EXPECT_EQ(accountArgument(Arguments{"tarnu-mail"}), std::nullopt);
  EXPECT_EQ(accountArgument(Arguments{"tarnu-mail", "--account=work"}), "work");
  EXPECT_EQ(accountArgument(Arguments{"tarnu-mail", "--account", "work", "mailto:a@b"}), "work");
  EXPECT_EQ(accountArgument(Arguments{"tarnu-mail", "--account"}), "");
  EXPECT_EQ(accountArgument(Arguments{"tarnu-mail", "--run-test", "--account=x", "out"}),
            std::nullopt);
  EXPECT_EQ(accountArgument(Arguments{"--account=x"}), std::nullopt);
}

TEST(AccountArgument, AnUnknownIdNamesTheKnownOnes) {
  std::vector<Account> accounts = {{"home", "Home"}, {"work", "Work"}};
  std::string problem;
  EXPECT_EQ(findAccount("work", accounts, &problem), (Account{"work", "Work"}));
  EXPECT_FALSE(findAccount("club", accounts, &problem));
  EXPECT_EQ(problem, "There is no account \u201Cclub\u201D. The accounts are: home, work.");
  EXPECT_FALSE(findAccount("", {}, &problem));
  EXPECT_EQ(problem,
            "--account needs the id of an account. There are no accounts besides the default one.");
  EXPECT_FALSE(findAccount("\x1b]0;x\a", accounts, &problem));
  EXPECT_EQ(problem.find('\x1b'), std::string::npos);
}

class AccountFiles : public testing::Test {
 protected:
  void SetUp() override { home_ = takeString(g_dir_make_tmp("tarnu-accounts-XXXXXX", nullptr)); }
  void TearDown() override { removeTree(home_); }
  std::string home_;
};

TEST_F(AccountFiles, LayoutListAndRemoval) {
  std::string config = home_ + "/config", data = home_ + "/data", cache = home_ + "/cache";
  AccountPaths work = accountPaths(config, data, cache, "work");
  EXPECT_EQ(work.settingsFile, config + "/tarnu-mail/accounts/work/settings.ini");
  EXPECT_EQ(work.data, data + "/tarnu-mail/accounts/work");
  EXPECT_EQ(work.cache, cache + "/tarnu-mail/accounts/work");
  EXPECT_EQ(desktopEntryPath(data, "app.tarnu.Mail.Account.work"),
            data + "/applications/app.tarnu.Mail.Account.work.desktop");

  EXPECT_TRUE(readAccounts(config).empty());
  SettingsStore(work.settingsFile, "").setAccountName("Work");
  AccountPaths club = accountPaths(config, data, cache, "club");
  SettingsStore(club.settingsFile, "").setServer("club.example.org");
  // Folders that are no account of the program's are not listed.
  g_mkdir_with_parents((config + "/tarnu-mail/accounts/Bad Name").c_str(), 0700);
  g_mkdir_with_parents((config + "/tarnu-mail/accounts/empty").c_str(), 0700);
  EXPECT_EQ(readAccounts(config), (std::vector<Account>{{"club", "club"}, {"work", "Work"}}));

  // Removing an account's folder leaves a file a link inside points to.
  g_mkdir_with_parents(work.data.c_str(), 0700);
  std::string outside = home_ + "/outside.txt";
  ASSERT_TRUE(g_file_set_contents(outside.c_str(), "keep", -1, nullptr));
  ASSERT_EQ(symlink(outside.c_str(), (work.data + "/link").c_str()), 0);
  ASSERT_EQ(symlink(home_.c_str(), (work.data + "/folder-link").c_str()), 0);
  EXPECT_TRUE(removeTree(work.data));
  EXPECT_TRUE(removeTree(work.config));
  EXPECT_FALSE(g_file_test(work.data.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_TRUE(g_file_test(outside.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(readAccounts(config), (std::vector<Account>{{"club", "club"}}));
  EXPECT_TRUE(removeTree(home_ + "/nothing-there"));
}

TEST(AccountDesktopEntry, StartsTheAccountUnderItsName) {
  std::string text = accountDesktopEntry({"work", "Work & Play"}, "/opt/tarnu mail/bin/tarnu-mail");
  GKeyFilePtr entry(g_key_file_new());
  ASSERT_TRUE(
      g_key_file_load_from_data(entry.get(), text.c_str(), text.size(), G_KEY_FILE_NONE, nullptr));
  auto value = [&](const char* key) {
    return takeString(g_key_file_get_string(entry.get(), "Desktop Entry", key, nullptr));
  };
  EXPECT_EQ(value("Name"), "Tarnu Mail \u2013 Work & Play");
  EXPECT_EQ(value("Icon"), "app.tarnu.Mail");
  EXPECT_EQ(value("Type"), "Application");
  EXPECT_EQ(value("Exec"), "\"/opt/tarnu mail/bin/tarnu-mail\" --account=work %U");
  EXPECT_EQ(value("StartupWMClass"), "app.tarnu.Mail.Account.work");
  EXPECT_EQ(value("MimeType"), "");
}

}  // namespace
}  // namespace tarnu

namespace tarnu {
namespace {

TEST(ChildProcesses, AreReadFromTheProcessTable) {
  std::string proc = takeString(g_dir_make_tmp("tarnu-proc-XXXXXX", nullptr));
  auto process = [&](const char* pid, const char* stat) {
    std::string folder = proc + "/" + pid;
    g_mkdir_with_parents(folder.c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents((folder + "/stat").c_str(), stat, -1, nullptr));
  };
  process("10", "10 (WebKitNetworkPr) S 7 10 10 0 -1");
  process("11", "11 (a (tricky) name) R 7 11 11 0 -1");
  process("12", "12 (bwrap) S 8 12 12 0 -1");
  process("13", "13 (gone) Z 7 13 13 0 -1");
  g_mkdir_with_parents((proc + "/self").c_str(), 0700);
  std::vector<int> children = childProcesses(7, proc);
  std::sort(children.begin(), children.end());
  EXPECT_EQ(children, (std::vector<int>{10, 11}));
  removeTree(proc);
}

}  // namespace
}  // namespace tarnu
