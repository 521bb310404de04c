// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "support/glib_memory.h"

namespace tarnu {
namespace {

TEST(Normalise, Cases) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\u00A0\u2003\u2028\u2029\u0085", ""},
      {"  mail.example.org/  ", "https://mail.example.org"},
      {"http://mail.example.org///", "http://mail.example.org"},
      {"https://mail.example.org", "https://mail.example.org"},
      {"HTTPS://Mail.Example.org", "https://HTTPS://Mail.Example.org"},
      {"ftp://files.example.org", "https://ftp://files.example.org"},
      {"https://", "https:"},
      {"/", "https:"},
      {"mail.example.org/webmail/", "https://mail.example.org/webmail"},
      {"mail.example.org/ /", "https://mail.example.org/ "},
      {"mail.example.org:8443", "https://mail.example.org:8443"},
      {"\u00A0mail.example.org\u3000", "https://mail.example.org"},
      {"mail example.org", "https://mail example.org"},
      {"mail.example.org\n/", "https://mail.example.org\n"},
      {" mail.b\u00fccher.example/ ", "https://mail.xn--bcher-kva.example"},
      // IDNA leaves nothing of a soft hyphen: no slash may be left at the end.
      {"\u00ad", "https:"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalise(c.input), c.expected) << "input: " << c.input;
}

TEST(Normalise, KeepsBytesThatAreNotUtf8) {
  EXPECT_EQ(normalise(" host\xff "), "https://host\xff");
}

class SettingsStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    char* dir = g_dir_make_tmp("tarnu-settings-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    directory_ = takeString(dir);
    path_ = directory_ + "/tarnu-mail/settings.ini";
  }
  void TearDown() override {
    std::string command = "rm -rf '" + directory_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }

  SettingsStore store(const std::string& defaultServer = "https://hosted.example") {
    return SettingsStore(path_, defaultServer);
  }
  void writeFile(const std::string& contents) { writeFile("", contents); }
  // Writes the settings file, or with a suffix a file beside it.
  void writeFile(const std::string& suffix, const std::string& contents) {
    g_mkdir_with_parents((directory_ + "/tarnu-mail").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents((path_ + suffix).c_str(), contents.data(),
                                    static_cast<gssize>(contents.size()), nullptr));
  }
  std::string readFile() { return readFile(path_); }
  static std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The names in a folder, sorted.
  static std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) names.emplace_back(name);
      g_dir_close(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string folder() const { return directory_ + "/tarnu-mail"; }
  std::string linkText() const {
    GCharPtr text(g_file_read_link(path_.c_str(), nullptr));
    return text ? text.get() : "";
  }
  void makeLink(const std::string& target) {
    g_mkdir_with_parents(folder().c_str(), 0700);
    ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0) << target;
  }

  std::string directory_;
  std::string path_;
};

TEST_F(SettingsStoreTest, ServerFallsBackToDefaultNormalised) {
  EXPECT_EQ(store("hosted.example/ ").server(), "https://hosted.example");
  writeFile("[settings]\nzoom=1.5\n");
  EXPECT_EQ(store().server(), "https://hosted.example");
}

TEST_F(SettingsStoreTest, ServerStoredNormalisedAndReadBack) {
  store().setServer("  mail.example.org/ ");
  EXPECT_EQ(store().server(), "https://mail.example.org");
  EXPECT_NE(readFile().find("server=https://mail.example.org"), std::string::npos);
}

TEST_F(SettingsStoreTest, StoredEmptyServerStaysEmpty) {
  writeFile("[settings]\nserver=\n");
  EXPECT_EQ(store().server(), "");
  writeFile("[settings]\nserver=   \n");
  EXPECT_EQ(store().server(), "");
}

TEST_F(SettingsStoreTest, ServerWithLineBreakInsideRoundTrips) {
  store().setServer("mail.example.org\nmore");
  EXPECT_EQ(store().server(), "https://mail.example.org\nmore");
}

TEST_F(SettingsStoreTest, ZoomReadRules) {
  struct Case {
    const char* stored;
    double expected;
  };
  const Case cases[] = {
      {nullptr, 1.0}, {"0", 1.0},   {"1.5", 1.5}, {"7", 7.0},    {"0.1", 0.1}, {"-2", -2.0},
      {"nan", 1.0},   {"inf", 1.0}, {"big", 1.0}, {"1.5x", 1.0}, {"", 1.0},
  };
  for (const Case& c : cases) {
    writeFile(c.stored ? std::string("[settings]\nzoom=") + c.stored + "\n" : "[settings]\n");
    EXPECT_EQ(store().zoom(), c.expected) << "stored: " << (c.stored ? c.stored : "(none)");
  }
}

TEST_F(SettingsStoreTest, ZoomWriteClamps) {
  struct Case {
    double value;
    double stored;
  };
  const Case cases[] = {
      {5, 3.0},   {0.2, 0.5},       {0, 0.5},
      {3.0, 3.0}, {0.5, 0.5},       {1.2000000000000002, 1.2000000000000002},
      {NAN, 0.5}, {-INFINITY, 0.5}, {INFINITY, 3.0},
  };
  for (const Case& c : cases) {
    store().setZoom(c.value);
    EXPECT_EQ(store().zoom(), c.stored) << "value: " << c.value;
  }
}

TEST_F(SettingsStoreTest, SwitchesAreOffUnlessStoredOn) {
  struct Switch {
    const char* key;
    bool (SettingsStore::*read)() const;
    void (SettingsStore::*write)(bool);
  };
  const Switch switches[] = {
      {"background", &SettingsStore::background, &SettingsStore::setBackground},
      {"autostart", &SettingsStore::autostart, &SettingsStore::setAutostart},
  };
  const std::pair<const char*, bool> cases[] = {
      {nullptr, false}, {"true", true}, {"1", true},     {"false", false},  {"0", false},
      {"", false},      {"yes", false}, {"TRUE", false}, {"true x", false}, {"2", false},
  };
  for (const Switch& setting : switches) {
    SCOPED_TRACE(setting.key);
    for (const auto& [stored, expected] : cases) {
      writeFile(stored ? std::string("[settings]\n") + setting.key + "=" + stored + "\n"
                       : "[settings]\n");
      EXPECT_EQ((store().*setting.read)(), expected) << "stored: " << (stored ? stored : "(none)");
    }
    ASSERT_EQ(system(("rm -f '" + path_ + "'").c_str()), 0);
    EXPECT_FALSE((store().*setting.read)());
    SettingsStore written = store();
    (written.*setting.write)(true);
    EXPECT_TRUE((store().*setting.read)());
    EXPECT_NE(readFile().find(std::string("[settings]\n") + setting.key + "=true"),
              std::string::npos)
        << readFile();
    (written.*setting.write)(false);
    EXPECT_FALSE((store().*setting.read)());
  }
  // Each switch is a key of its own.
  store().setBackground(true);
  EXPECT_FALSE(store().autostart());
}

TEST_F(SettingsStoreTest, ClientIsAutoUnlessAClientIsNamed) {
  EXPECT_EQ(store().client(), "auto");
  const std::pair<const char*, const char*> stored[] = {
      {"client=sogo\n", "sogo"}, {"client=  ROUNDCUBE \n", "roundcube"}, {"client=\n", "auto"},
      {"client= \t\n", "auto"},  {"client=unknown\n", "unknown"},        {"", "auto"},
  };
  for (const auto& [line, client] : stored) {
    writeFile(std::string("[settings]\n") + line);
    EXPECT_EQ(store().client(), client) << line;
  }
  writeFile("[settings]\nserver=https://a.example\n");
  store().setClient(" SOGo ");
  EXPECT_EQ(store().client(), "sogo");
  EXPECT_NE(readFile().find("client=sogo\n"), std::string::npos) << readFile();
  EXPECT_EQ(store().server(), "https://a.example");
  store().setClient("");
  EXPECT_EQ(store().client(), "auto");
  EXPECT_NE(readFile().find("client=auto\n"), std::string::npos) << readFile();
}

TEST_F(SettingsStoreTest, AppearanceIsTheSystemsUnlessLightOrDarkIsStored) {
  EXPECT_EQ(store().appearance(), Appearance::System);
  const std::pair<const char*, Appearance> stored[] = {
      {"appearance=light\n", Appearance::Light},   {"appearance=dark\n", Appearance::Dark},
      {"appearance=system\n", Appearance::System}, {"appearance= Dark \n", Appearance::Dark},
      {"appearance=DARK\n", Appearance::Dark},     {"appearance=\n", Appearance::System},
      {"appearance=darker\n", Appearance::System}, {"appearance=dark;light\n", Appearance::System},
      {"appearance=1\n", Appearance::System},      {"", Appearance::System},
  };
  for (const auto& [line, appearance] : stored) {
    writeFile(std::string("[settings]\n") + line);
    EXPECT_EQ(store().appearance(), appearance) << line;
  }
  writeFile("[settings]\nzoom=1.5\n");
  for (Appearance appearance : {Appearance::Dark, Appearance::Light, Appearance::System}) {
    store().setAppearance(appearance);
    EXPECT_EQ(store().appearance(), appearance);
    EXPECT_NE(readFile().find("appearance=" + std::string(appearanceName(appearance)) + "\n"),
              std::string::npos)
        << readFile();
  }
  EXPECT_EQ(store().zoom(), 1.5);
}

TEST_F(SettingsStoreTest, NotificationsAreOnUnlessStoredOff) {
  EXPECT_TRUE(store().notifications());
  const std::pair<const char*, bool> cases[] = {
      {"notifications=false\n", false}, {"notifications=0\n", false},
      {"notifications=true\n", true},   {"notifications=1\n", true},
      {"notifications=\n", true},       {"notifications=off\n", true},
      {"notifications=FALSE\n", true},  {"", true},
  };
  for (const auto& [line, on] : cases) {
    writeFile(std::string("[settings]\n") + line);
    EXPECT_EQ(store().notifications(), on) << line;
  }
  store().setNotifications(false);
  EXPECT_FALSE(store().notifications());
  EXPECT_NE(readFile().find("notifications=false\n"), std::string::npos) << readFile();
  store().setNotifications(true);
  EXPECT_TRUE(store().notifications());
}

TEST(SpellingLanguagesText, ReadRules) {
  using Languages = std::vector<std::string>;
  const std::pair<const char*, SpellingLanguages> cases[] = {
      {"", std::nullopt},
      {" ; ;", std::nullopt},
      {"en_US", Languages{"en_US"}},
      {" en_US ; de_DE ", Languages{"en_US", "de_DE"}},
      {"de_DE;en_US;de_DE", Languages{"de_DE", "en_US"}},
      {"pt-BR;;sr_RS", Languages{"pt-BR", "sr_RS"}},
      {"none", Languages{}},
      {" NONE ", Languages{}},
      {"none;en_US", Languages{"none", "en_US"}},
      // Not tags: paths, spaces inside, other characters; the rest of the list stays.
      {"../en_US;de_DE", Languages{"de_DE"}},
      {"en US;/usr/share/hunspell/en_US", std::nullopt},
      {"en_US.UTF-8;fr_FR@euro", std::nullopt},
      {"\xc3\xa9t\xc3\xa9;it_IT", Languages{"it_IT"}},
  };
  for (const auto& [text, languages] : cases)
    EXPECT_EQ(spellingLanguagesIn(text), languages) << text;
}

TEST(SpellingLanguagesText, WrittenAsRead) {
  using Languages = std::vector<std::string>;
  struct Case {
    SpellingLanguages languages;
    const char* text;
    SpellingLanguages readBack;
  };
  const Case cases[] = {
      {std::nullopt, "", std::nullopt},
      {Languages{}, "none", Languages{}},
      {Languages{"en_US"}, "en_US", Languages{"en_US"}},
      {Languages{"en_US", "de_DE"}, "en_US;de_DE", Languages{"en_US", "de_DE"}},
      // What is no tag is left out, and a list of nothing else is no language.
      {Languages{"en_US", "a;b", ""}, "en_US", Languages{"en_US"}},
      {Languages{"x y"}, "none", Languages{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spellingText(c.languages), c.text);
    EXPECT_EQ(spellingLanguagesIn(spellingText(c.languages)), c.readBack) << c.text;
  }
}

TEST_F(SettingsStoreTest, SpellingRoundTrips) {
  EXPECT_EQ(store().spelling(), std::nullopt);
  store().setSpelling(std::vector<std::string>{"en_US", "de_DE"});
  EXPECT_EQ(store().spelling(), (std::vector<std::string>{"en_US", "de_DE"}));
  EXPECT_NE(readFile().find("spelling=en_US;de_DE\n"), std::string::npos) << readFile();
  store().setSpelling(std::vector<std::string>{});
  EXPECT_EQ(store().spelling(), std::vector<std::string>{});
  store().setSpelling(std::nullopt);
  EXPECT_EQ(store().spelling(), std::nullopt);
  EXPECT_NE(readFile().find("spelling=\n"), std::string::npos) << readFile();
}

TEST_F(SettingsStoreTest, SetterChangesOnlyItsOwnKey) {
  writeFile(
      "# kept comment\n[settings]\nserver=https://a.example\nzoom=1.5\nother=x\n"
      "[TarnuMainWindow]\nwidth=900\nheight=700\nmaximized=false\n");
  store().setZoom(2.0);
  store().setServer("b.example");
  store().setBackground(true);
  std::string text = readFile();
  EXPECT_NE(text.find("# kept comment"), std::string::npos);
  EXPECT_NE(text.find("other=x"), std::string::npos);
  EXPECT_EQ(store().zoom(), 2.0);
  EXPECT_EQ(store().server(), "https://b.example");
  EXPECT_TRUE(store().background());
  ASSERT_TRUE(store().mainWindowState().has_value());
  EXPECT_EQ(store().mainWindowState()->width, 900);
}

TEST_F(SettingsStoreTest, ChangesByAnotherWriterAreSeenAtOnce) {
  SettingsStore mine = store();
  EXPECT_EQ(mine.zoom(), 1.0);
  writeFile("[settings]\nzoom=2.5\nserver=https://other.example\n");
  EXPECT_EQ(mine.zoom(), 2.5);
  EXPECT_EQ(mine.server(), "https://other.example");
}

TEST_F(SettingsStoreTest, CorruptFileReadsAsDefaultsAndIsNotLost) {
  const std::string corrupt = "this is [not a key file\n\xff\xfe";
  writeFile(corrupt);
  EXPECT_EQ(store().server(), "https://hosted.example");
  EXPECT_EQ(store().zoom(), 1.0);
  EXPECT_FALSE(store().mainWindowState().has_value());
  EXPECT_EQ(readFile(), corrupt) << "a read must leave the file alone";

  store().setZoom(2.0);
  EXPECT_EQ(store().zoom(), 2.0);
  std::ifstream aside(path_ + ".corrupt");
  std::stringstream kept;
  kept << aside.rdbuf();
  EXPECT_EQ(kept.str(), corrupt) << "a write keeps the unreadable file aside";
}

TEST_F(SettingsStoreTest, EveryCorruptCopyIsKept) {
  // Each write that meets an unreadable file keeps it under a name no earlier copy has, the
  // newest with the highest number; a copy left by an earlier version keeps its name.
  const std::string older = "older copy [\n";
  writeFile(".corrupt", older);
  const std::string corrupt[] = {"first [broken\n", "second\n\xff\xfe", "[third"};
  for (const std::string& text : corrupt) {
    writeFile(text);
    store().setZoom(2.0);
    EXPECT_EQ(store().zoom(), 2.0);
  }
  EXPECT_EQ(namesIn(folder()), (std::vector<std::string>{
                                   "settings.ini", "settings.ini.corrupt", "settings.ini.corrupt.2",
                                   "settings.ini.corrupt.3", "settings.ini.corrupt.4"}));
  EXPECT_EQ(readFile(path_ + ".corrupt"), older);
  EXPECT_EQ(readFile(path_ + ".corrupt.2"), corrupt[0]);
  EXPECT_EQ(readFile(path_ + ".corrupt.3"), corrupt[1]);
  EXPECT_EQ(readFile(path_ + ".corrupt.4"), corrupt[2]);
}

TEST_F(SettingsStoreTest, CorruptCopyNumberFollowsTheHighestPresent) {
  g_mkdir_with_parents(folder().c_str(), 0700);
  for (const char* name : {"settings.ini.corrupt.7", "settings.ini.corrupt.x", "other.corrupt.9"})
    ASSERT_TRUE(g_file_set_contents((folder() + "/" + name).c_str(), name, -1, nullptr));
  writeFile("[broken");
  store().setServer("mail.example.org");
  EXPECT_EQ(readFile(path_ + ".corrupt.8"), "[broken");
  EXPECT_EQ(readFile(path_ + ".corrupt.7"), "settings.ini.corrupt.7");
  EXPECT_FALSE(g_file_test((path_ + ".corrupt").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(SettingsStoreTest, WriteKeepsACopyOfWhatCannotBeWrittenBackWhole) {
  // GKeyFile reads a line only up to a NUL byte, so rewriting a file that holds one would lose the
  // rest of that line: such a file is kept as it was before the write. Layout that GKeyFile
  // changes without losing anything (moved comments, line endings) needs no copy.
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string contents;
    const char* server;  // read back after the write
    const char* kept;    // text the new file still holds
    bool copied;
  };
  const Case cases[] = {
      {"NUL in a value", "[settings]\nserver=https://a.example\n[other]\nnote=abc\0def\n"s,
       "https://a.example", "note=abc", true},
      {"NUL in a comment", "# a\0b\n[settings]\nserver=https://a.example\n"s, "https://a.example",
       "# a", true},
      {"NUL after carriage returns", "[settings]\nserver=https://a.example\n[x]\nk=v\r\r\r\0t\n"s,
       "https://a.example", "k=v", true},
      {"CR LF lines", "[settings]\r\nserver=https://a.example\r\n# note\r\n", "https://a.example",
       "# note", false},
      {"doubled CR", "[settings]\nserver=https://a.example\r\r\n", "https://a.example",
       "server=https://a.example", false},
      {"group written twice", "# one\n[settings]\n# two\n[settings]\nserver=https://a.example\n",
       "https://a.example", "# two", false},
      {"comment after the last group", "[other]\nk=v\n# trailing\n", "https://hosted.example",
       "# trailing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(c.contents);
    store().setZoom(2.0);
    EXPECT_EQ(store().zoom(), 2.0);
    EXPECT_EQ(store().server(), c.server);
    EXPECT_NE(readFile().find(c.kept), std::string::npos) << readFile();
    if (c.copied) {
      EXPECT_EQ(readFile(path_ + ".corrupt"), c.contents);
    } else {
      EXPECT_FALSE(g_file_test((path_ + ".corrupt").c_str(), G_FILE_TEST_EXISTS));
    }
    // What the program wrote it can write again whole.
    std::vector<std::string> before = namesIn(folder());
    store().setZoom(2.5);
    EXPECT_EQ(namesIn(folder()), before);
    std::string command = "rm -rf '" + folder() + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
}

TEST_F(SettingsStoreTest, FileThatCannotBeReadIsMovedAsideUnderTheNextNumber) {
  g_mkdir_with_parents((path_ + "/inside").c_str(), 0700);
  writeFile(".corrupt", "older");
  store().setZoom(2.0);
  EXPECT_EQ(store().zoom(), 2.0);
  EXPECT_TRUE(g_file_test((path_ + ".corrupt.2/inside").c_str(), G_FILE_TEST_IS_DIR));
  EXPECT_EQ(readFile(path_ + ".corrupt"), "older");
}

TEST_F(SettingsStoreTest, WritesThroughSymbolicLinks) {
  // A settings file kept elsewhere (a dotfile repository, say) and linked into place keeps its
  // link: the file it points to is replaced, in its own folder, and nothing is left beside it.
  struct Case {
    const char* name;
    std::string link;    // the link's text, relative to the settings folder or absolute
    std::string target;  // the file it ends at, relative to the temporary folder
    bool chained;        // through a second link in the dotfile folder
  };
  const Case cases[] = {
      {"relative", "../dotfiles/tarnu.ini", "dotfiles/tarnu.ini", false},
      {"absolute", directory_ + "/dotfiles/tarnu.ini", "dotfiles/tarnu.ini", false},
      {"chain", "../dotfiles/current.ini", "dotfiles/deep/tarnu.ini", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string target = directory_ + "/" + c.target;
    std::string targetFolder = directory_ + "/dotfiles";
    GCharPtr realFolder(g_path_get_dirname(target.c_str()));
    g_mkdir_with_parents(realFolder.get(), 0700);
    ASSERT_TRUE(g_file_set_contents(target.c_str(), "# mine\n[settings]\nzoom=1.5\n", -1, nullptr));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    if (c.chained) {
      ASSERT_EQ(symlink("deep/tarnu.ini", (targetFolder + "/current.ini").c_str()), 0);
    }
    makeLink(c.link);
    std::ifstream before(target);  // a reader that opened the file before the write

    store().setServer("mail.example.org");
    store().setZoom(2.5);

    EXPECT_EQ(linkText(), c.link);
    EXPECT_EQ(store().server(), "https://mail.example.org");
    EXPECT_EQ(store().zoom(), 2.5);
    std::string text = readFile(target);
    EXPECT_NE(text.find("# mine"), std::string::npos) << text;
    EXPECT_NE(text.find("server=https://mail.example.org"), std::string::npos) << text;
    std::stringstream old;
    old << before.rdbuf();
    EXPECT_EQ(old.str(), "# mine\n[settings]\nzoom=1.5\n") << "the file was rewritten in place";
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"settings.ini"});
    EXPECT_EQ(namesIn(realFolder.get()), std::vector<std::string>{"tarnu.ini"});
    if (c.chained) {
      EXPECT_TRUE(g_file_test((targetFolder + "/current.ini").c_str(), G_FILE_TEST_IS_SYMLINK));
    }

    std::string command = "rm -rf '" + targetFolder + "' '" + folder() + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
}

TEST_F(SettingsStoreTest, LinkToAFileNotYetThereGetsIt) {
  makeLink("../dotfiles/tarnu.ini");
  store().setServer("mail.example.org");
  EXPECT_EQ(linkText(), "../dotfiles/tarnu.ini");
  EXPECT_NE(readFile(directory_ + "/dotfiles/tarnu.ini").find("server=https://mail.example.org"),
            std::string::npos);
}

TEST_F(SettingsStoreTest, LinkLoopIsKeptAsideLikeAnyUnreadableFile) {
  // Nothing can be read or written through a link that leads back to itself: the link is kept
  // aside as it is, and a plain file takes its place.
  makeLink("settings.ini");
  EXPECT_EQ(store().server(), "https://hosted.example");
  store().setServer("mail.example.org");
  EXPECT_EQ(store().server(), "https://mail.example.org");
  EXPECT_TRUE(g_file_test(path_.c_str(), G_FILE_TEST_IS_REGULAR));
  GCharPtr aside(g_file_read_link((path_ + ".corrupt").c_str(), nullptr));
  ASSERT_TRUE(aside);
  EXPECT_STREQ(aside.get(), "settings.ini");
}

TEST_F(SettingsStoreTest, CorruptFileBehindALinkIsKeptAndTheLinkStays) {
  const std::string target = directory_ + "/dotfiles/tarnu.ini";
  g_mkdir_with_parents((directory_ + "/dotfiles").c_str(), 0700);
  ASSERT_TRUE(g_file_set_contents(target.c_str(), "[broken", -1, nullptr));
  makeLink("../dotfiles/tarnu.ini");
  store().setZoom(2.0);
  EXPECT_EQ(linkText(), "../dotfiles/tarnu.ini");
  EXPECT_EQ(readFile(path_ + ".corrupt"), "[broken");
  EXPECT_EQ(store().zoom(), 2.0);
  EXPECT_NE(readFile(target).find("zoom=2"), std::string::npos);
  EXPECT_EQ(namesIn(directory_ + "/dotfiles"), std::vector<std::string>{"tarnu.ini"});
}

TEST_F(SettingsStoreTest, WriteKeepsTheFilesPermissions) {
  writeFile("[settings]\nzoom=1.5\n");
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  store().setZoom(2.0);
  struct stat status {};
  ASSERT_EQ(stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(SettingsStoreTest, WriteCreatesMissingDirectory) {
  store().setServer("mail.example.org");
  EXPECT_TRUE(g_file_test(path_.c_str(), G_FILE_TEST_IS_REGULAR));
}

TEST_F(SettingsStoreTest, NonAsciiHostIsStoredAsItsAsciiForm) {
  store().setServer("mail.b\u00fccher.example");
  EXPECT_EQ(store().server(), "https://mail.xn--bcher-kva.example");
}

TEST_F(SettingsStoreTest, AllowedSites) {
  EXPECT_TRUE(store().allowedSites().empty());
  store().setAllowedSites(" sso.example.org ;;https://login.example.com/ ; ");
  EXPECT_EQ(store().allowedSites(),
            (std::vector<std::string>{"https://sso.example.org", "https://login.example.com"}));
  EXPECT_EQ(store().allowedText(), " sso.example.org ;;https://login.example.com/ ; ");
  // Only its own key changes.
  store().setServer("mail.example.org");
  EXPECT_EQ(store().allowedSites().size(), 2u);
}

TEST_F(SettingsStoreTest, Host) {
  struct Case {
    const char* server;
    const char* host;
  };
  const Case cases[] = {
      {"https://mail.example.org", "mail.example.org"},
      {"https://mail.example.org:8443/webmail", "mail.example.org:8443"},
      {"https://mail.example.org:443", "mail.example.org:443"},
      {"http://127.0.0.1:0080", "127.0.0.1:80"},
      {"https://Mail.Example.ORG", "Mail.Example.ORG"},
      {"https://mail example.org", "https://mail example.org"},
      // "https://" is stored as "https:", which reads back as "https://https:".
      {"https://", "https"},
      {"https://[::1]:8080", "::1:8080"},
      {"https://user@mail.example.org", "mail.example.org"},
      // Stored in the form requests use, shown in its letters.
      {"mail.b\u00fccher.example:8443", "mail.b\u00fccher.example:8443"},
  };
  for (const Case& c : cases) {
    store().setServer(c.server);
    EXPECT_EQ(store().host(), c.host) << "server: " << c.server;
  }
}

TEST_F(SettingsStoreTest, MainWindowState) {
  EXPECT_FALSE(store().mainWindowState().has_value());
  store().setMainWindowState({1000, 700, true});
  auto state = store().mainWindowState();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->width, 1000);
  EXPECT_EQ(state->height, 700);
  EXPECT_TRUE(state->maximized);
  writeFile("[TarnuMainWindow]\nwidth=-5\nheight=700\n");
  EXPECT_FALSE(store().mainWindowState().has_value());
}

}  // namespace
}  // namespace tarnu

namespace tarnu {
namespace {

// Iterates the default main context until `done` holds or five seconds have passed.
bool iterateUntil(const std::function<bool()>& done) {
  gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST_F(SettingsStoreTest, ReadHoldsWhatEachGetterReads) {
  writeFile(
      "[settings]\nserver=mail.example.org:8443/\nzoom=1.5\nallowed= a.example ; ;b.example\n"
      "background=true\nautostart=1\n[TarnuMainWindow]\nwidth=900\nheight=700\nmaximized=true\n");
  SettingsStore mine = store();
  SettingsValues values = mine.read();
  EXPECT_EQ(values.server, mine.server());
  EXPECT_EQ(values.zoom, mine.zoom());
  EXPECT_EQ(values.host, mine.host());
  EXPECT_EQ(values.allowedSites, mine.allowedSites());
  EXPECT_EQ(values.allowedText, mine.allowedText());
  EXPECT_TRUE(values.background);
  EXPECT_TRUE(values.autostart);
  ASSERT_TRUE(values.mainWindowState);
  EXPECT_EQ(values.mainWindowState->width, 900);
  EXPECT_TRUE(values.mainWindowState->maximized);
  // No file at all reads as the defaults, the server falling back to the default one.
  g_unlink(path_.c_str());
  values = mine.read();
  EXPECT_EQ(values.server, "https://hosted.example");
  EXPECT_EQ(values.zoom, 1.0);
  EXPECT_FALSE(values.background);
  EXPECT_FALSE(values.mainWindowState);
}

TEST_F(SettingsStoreTest, SettingsTellTheirObserversOfTheirOwnWritesOnly) {
  Settings settings(store());
  std::vector<SettingsChange> changes;
  Settings::Observation observation =
      settings.observe([&](const SettingsChange& change) { changes.push_back(change); });
  settings.setZoom(2.0);
  EXPECT_EQ(settings.zoom(), 2.0);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(changes[0].zoom);
  EXPECT_FALSE(changes[0].server);
  // A write of the value there already changes nothing and tells nobody.
  settings.setZoom(2.0);
  EXPECT_EQ(changes.size(), 1u);
  settings.setServer("mail.example.org");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[1].server);
  EXPECT_EQ(settings.host(), "mail.example.org");
  // What was written is what the file holds.
  EXPECT_EQ(store().server(), "https://mail.example.org");
  // Each of the newer settings is told as its own change.
  settings.setAppearance(Appearance::Dark);
  settings.setNotifications(false);
  settings.setSpelling(std::vector<std::string>{"en_US"});
  ASSERT_EQ(changes.size(), 5u);
  EXPECT_TRUE(changes[2].appearance && !changes[2].notifications && !changes[2].spelling);
  EXPECT_TRUE(changes[3].notifications && !changes[3].appearance);
  EXPECT_TRUE(changes[4].spelling && !changes[4].zoom);
  EXPECT_EQ(settings.appearance(), Appearance::Dark);
  EXPECT_FALSE(settings.notifications());
  EXPECT_EQ(settings.spelling(), std::vector<std::string>{"en_US"});
  settings.setAppearance(Appearance::Dark);
  EXPECT_EQ(changes.size(), 5u);
  // An observation that is gone hears nothing more.
  observation.reset();
  settings.setZoom(1.0);
  EXPECT_EQ(changes.size(), 5u);
}

TEST_F(SettingsStoreTest, SettingsSeeAnOutsideEditWithoutBeingAsked) {
  writeFile("[settings]\nzoom=1.0\n");
  Settings settings(store());
  std::vector<SettingsChange> changes;
  Settings::Observation observation =
      settings.observe([&](const SettingsChange& change) { changes.push_back(change); });
  // Another program replaces the file, as editors and this program's own writes do.
  SettingsStore other = store();
  other.setZoom(2.5);
  other.setAllowedSites("sso.example.org");
  EXPECT_TRUE(
      iterateUntil([&] { return settings.zoom() == 2.5 && !settings.allowedSites().empty(); }));
  EXPECT_EQ(settings.allowedSites(), std::vector<std::string>{"https://sso.example.org"});
  ASSERT_FALSE(changes.empty());
  // Written in place, by a plain write.
  writeFile("[settings]\nzoom=1.25\nbackground=true\n");
  EXPECT_TRUE(iterateUntil([&] { return settings.zoom() == 1.25 && settings.background(); }));
  // A file removed reads as the defaults.
  g_unlink(path_.c_str());
  EXPECT_TRUE(iterateUntil([&] { return settings.zoom() == 1.0 && !settings.background(); }));
}

}  // namespace
}  // namespace tarnu

namespace tarnu {
namespace {

TEST(UnencryptedServer, OnlyPlainHttpToAnotherMachineWarns) {
  struct Case {
    const char* typed;
    bool warns;
  };
  const Case cases[] = {
      {"http://mail.example.org", true},
      {"http://MAIL.example.org:8080/webmail/", true},
      {"http://203.0.113.7", true},
      {"http://[2001:db8::1]", true},
      {"https://mail.example.org", false},
      {"mail.example.org", false},
      {"http://127.0.0.1:8080", false},
      {"http://127.1.2.3", false},
      {"http://localhost", false},
      {"http://[::1]:8080", false},
      {"http://nas.local", false},
      {"http://nas.local.", false},
      {"http://192.168.1.20", false},
      {"http://10.0.0.5", false},
      {"http://172.16.4.4", false},
      {"http://[fd00::5]", false},
      {"http://169.254.1.1", false},
      {"", false},
      {"http://", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sendsPasswordsUnencrypted(c.typed), c.warns) << c.typed;
}

}  // namespace
}  // namespace tarnu
