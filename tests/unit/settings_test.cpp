#include "settings/settings.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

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
  void writeFile(const std::string& contents) {
    g_mkdir_with_parents((directory_ + "/tarnu-mail").c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents(path_.c_str(), contents.data(), -1, nullptr));
  }
  std::string readFile() {
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

TEST_F(SettingsStoreTest, SetterChangesOnlyItsOwnKey) {
  writeFile(
      "# kept comment\n[settings]\nserver=https://a.example\nzoom=1.5\nother=x\n"
      "[TarnuMainWindow]\nwidth=900\nheight=700\nmaximized=false\n");
  store().setZoom(2.0);
  store().setServer("b.example");
  std::string text = readFile();
  EXPECT_NE(text.find("# kept comment"), std::string::npos);
  EXPECT_NE(text.find("other=x"), std::string::npos);
  EXPECT_EQ(store().zoom(), 2.0);
  EXPECT_EQ(store().server(), "https://b.example");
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
