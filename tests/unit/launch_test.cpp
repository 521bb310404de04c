// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/launch.h"
#include "support/text.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tarnu {
namespace {

using Arguments = std::vector<std::string>;

TEST(FindTestArguments, Cases) {
  struct Case {
    Arguments arguments;
    std::optional<std::pair<std::string, std::string>> expected;
  };
  const Case cases[] = {
      {{"tarnu-mail"}, std::nullopt},
      {{"tarnu-mail", "--run-test", "s.js", "out.json"}, std::pair{"s.js", "out.json"}},
      {{"tarnu-mail", "--run-test", "s.js"}, std::nullopt},
      {{"tarnu-mail", "--run-test"}, std::nullopt},
      {{"tarnu-mail", "x", "--run-test", "a", "b", "--run-test", "c", "d"}, std::pair{"a", "b"}},
      {{"tarnu-mail", "--run-test", "--run-test", "b", "c"}, std::pair{"--run-test", "b"}},
      {{"--run-test", "s.js", "o.json"}, std::pair{"s.js", "o.json"}},
      {{"tarnu-mail", "--run-test=s.js", "o.json", "x"}, std::nullopt},
      {{"tarnu-mail", "--RUN-TEST", "s.js", "o.json"}, std::nullopt},
      {{"tarnu-mail", "--run-test", "../rel/s.js", "rel/o.json", "extra"},
       std::pair{"../rel/s.js", "rel/o.json"}},
  };
  for (const Case& c : cases) {
    std::optional<TestArguments> found = findTestArguments(c.arguments);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << testing::PrintToString(c.arguments);
    if (found) {
      EXPECT_EQ(found->scriptPath, c.expected->first);
      EXPECT_EQ(found->outputPath, c.expected->second);
    }
  }
}

TEST(MissingTestArguments, SaysWhatTheTestModeLacks) {
  const std::string bothMissing =
      "tarnu-mail: --run-test is missing the script path and the output path "
      "(--run-test SCRIPT OUTPUT)";
  const std::string outputMissing =
      "tarnu-mail: --run-test is missing the output path (--run-test SCRIPT OUTPUT)";
  struct Case {
    Arguments arguments;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"tarnu-mail"}, std::nullopt},
      {{"tarnu-mail", "mailto:a@example.org"}, std::nullopt},
      {{"tarnu-mail", "--run-test", "s.js", "out.json"}, std::nullopt},
      {{"tarnu-mail", "--run-test", "s.js", "out.json", "extra"}, std::nullopt},
      {{"tarnu-mail", "--run-test"}, bothMissing},
      {{"tarnu-mail", "--run-test", "s.js"}, outputMissing},
      {{"--run-test"}, bothMissing},
      // The first "--run-test" is the one that counts, as for the paths themselves.
      {{"tarnu-mail", "--run-test", "--run-test"}, outputMissing},
      {{"tarnu-mail", "--run-test", "a", "b", "--run-test"}, std::nullopt},
      {{"tarnu-mail", "--run-test=s.js", "o.json"}, std::nullopt},
      {{"tarnu-mail", "--RUN-TEST"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(missingTestArguments(c.arguments), c.expected) << testing::PrintToString(c.arguments);
    // A test mode that lacks nothing is one the program finds.
    bool mentioned =
        std::find(c.arguments.begin(), c.arguments.end(), "--run-test") != c.arguments.end();
    EXPECT_EQ(mentioned && !c.expected, findTestArguments(c.arguments).has_value());
  }
}

TEST(ApplicationArguments, NeverPassesTestPaths) {
  struct Case {
    Arguments arguments;
    Arguments expected;
  };
  const Case cases[] = {
      {{"tarnu-mail"}, {"tarnu-mail"}},
      {{"tarnu-mail", "mailto:a@example.org"}, {"tarnu-mail", "mailto:a@example.org"}},
      {{"tarnu-mail", "--run-test", "s.js", "o.json"}, {"tarnu-mail"}},
      {{"tarnu-mail", "--run-test", "s.js"}, {"tarnu-mail"}},
      {{"tarnu-mail", "mailto:x", "--run-test", "s", "o", "mailto:y"}, {"tarnu-mail", "mailto:x"}},
      {{"tarnu-mail", "--unknown", "-x", "mailto:x"},
       {"tarnu-mail", "--unknown", "-x", "mailto:x"}},
      {{"tarnu-mail", "--version", "--run-test", "s", "o", "--help"}, {"tarnu-mail", "--version"}},
      {{"tarnu-mail", "--", "--run-test", "s", "o"}, {"tarnu-mail", "--"}},
      {{"tarnu-mail", "--run-test=s", "o"}, {"tarnu-mail", "--run-test=s", "o"}},
      {{"--run-test", "s", "o"}, {"--run-test"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(applicationArguments(c.arguments), c.expected) << testing::PrintToString(c.arguments);
}

TEST(ParseBundleInfo, TextValuesOnly) {
  struct Case {
    std::string json;
    std::optional<std::string> server;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {R"({"TarnuDefaultServer":"https://a.example","CFBundleShortVersionString":"2.1"})",
       "https://a.example", "2.1"},
      {R"({"CFBundleShortVersionString":"2.1"})", std::nullopt, "2.1"},
      {R"({"TarnuDefaultServer":42,"CFBundleShortVersionString":["1"]})", std::nullopt,
       std::nullopt},
      {R"({"TarnuDefaultServer":null,"CFBundleShortVersionString":""})", std::nullopt, ""},
      {R"(["https://a.example"])", std::nullopt, std::nullopt},
      {R"("https://a.example")", std::nullopt, std::nullopt},
      {"{not json", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      // A NUL ends the parser's input, but the text goes on: it is not one JSON object.
      {std::string(R"({"TarnuDefaultServer":"https://a.example"})") + '\0' + "tail", std::nullopt,
       std::nullopt},
      {std::string(R"({"TarnuDefaultServer":"https://a.example"})") + '\0', std::nullopt,
       std::nullopt},
      {R"({"TarnuDefaultServer":"https://a.example"} {})", std::nullopt, std::nullopt},
      // An editor's byte order mark in front of the file is no part of the text, as JSON allows.
      {"\xEF\xBB\xBF{\"CFBundleShortVersionString\":\"2.1\"}", std::nullopt, "2.1"},
  };
  for (const Case& c : cases) {
    BundleInfo info = parseBundleInfo(c.json);
    EXPECT_EQ(info.defaultServer, c.server) << c.json;
    EXPECT_EQ(info.version, c.version) << c.json;
  }
}

TEST(DefaultServer, FallsBackToHostedService) {
  EXPECT_EQ(defaultServerFrom({"https://a.example", std::nullopt}), "https://a.example");
  std::string hosted = defaultServerFrom({});
  EXPECT_TRUE(hosted.starts_with("https://")) << hosted;
}

TEST(ReadUtf8File, ReadsTextRefusesTheRest) {
  char* dir = g_dir_make_tmp("tarnu-launch-XXXXXX", nullptr);
  std::string base = dir;
  g_free(dir);
  std::string good = base + "/good.js", nul = base + "/nul.js", bad = base + "/bad.js";
  ASSERT_TRUE(g_file_set_contents(good.c_str(), "report(\"\u00e9\");", -1, nullptr));
  ASSERT_TRUE(g_file_set_contents(nul.c_str(), "a\0b", 3, nullptr));
  ASSERT_TRUE(g_file_set_contents(bad.c_str(), "a\xff", -1, nullptr));
  EXPECT_EQ(readUtf8File(good), "report(\"\u00e9\");");
  EXPECT_EQ(readUtf8File(nul), std::string("a\0b", 3));
  EXPECT_EQ(readUtf8File(bad), std::nullopt);
  EXPECT_EQ(readUtf8File(base + "/missing.js"), std::nullopt);
  EXPECT_EQ(readUtf8File(base), std::nullopt);
  std::string command = "rm -rf '" + base + "'";
  ASSERT_EQ(system(command.c_str()), 0);
}

TEST(HasGpuRenderNode, OnlyARenderNodeCounts) {
  struct Case {
    std::vector<std::string> devices;
    bool expected;
  };
  const Case cases[] = {
      {{}, false},
      {{"card0"}, false},
      {{"card0", "renderD128"}, true},
      {{"by-path", "renderD129"}, true},
      {{"xrenderD128"}, false},
  };
  for (const Case& testCase : cases) {
    char* dir = g_dir_make_tmp("tarnu-dri-XXXXXX", nullptr);
    std::string base = dir;
    g_free(dir);
    for (const std::string& device : testCase.devices) {
      std::string path = base + "/" + device;
      ASSERT_TRUE(g_file_set_contents(path.c_str(), "", 0, nullptr));
    }
    EXPECT_EQ(hasGpuRenderNode(base), testCase.expected) << testCase.devices.size();
    std::string command = "rm -rf '" + base + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  EXPECT_FALSE(hasGpuRenderNode("/nonexistent/tarnu-dri"));
}

}  // namespace
}  // namespace tarnu
