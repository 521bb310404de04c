// SPDX-License-Identifier: GPL-3.0-or-later
// The launch arguments and Info.json. The test run's script and output paths never become files
// to open or options, a test run that lacks them is told so, GApplication gets everything before
// them, each argument handed over is sorted by its own scheme, and Info.json values come only from
// one JSON object. The UTF-8 check is compared with a decoder of its own.
//
// Input: the command line, its arguments separated by NUL; the same bytes are also read as the
// text of Info.json.

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "main/command_line.h"
#include "main/launch.h"
#include "navigation/policy.h"
#include "support/text.h"
#include "support/url_text.h"

namespace {

using namespace tarnu;
using fuzz::expect;

std::vector<std::string> splitArguments(std::string_view input) {
  std::vector<std::string> arguments;
  if (input.empty()) return arguments;
  for (;;) {
    size_t nul = input.find('\0');
    arguments.emplace_back(input.substr(0, nul));
    if (nul == std::string_view::npos) break;
    input.remove_prefix(nul + 1);
  }
  return arguments;
}

void checkArguments(const std::vector<std::string>& arguments) {
  size_t runTest = arguments.size();
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == kRunTestOption) {
      runTest = i;
      break;
    }
  }

  std::optional<TestArguments> test = findTestArguments(arguments);
  if (runTest + 2 < arguments.size()) {
    expect(test && test->scriptPath == arguments[runTest + 1] &&
               test->outputPath == arguments[runTest + 2],
           "the test run takes the two arguments after the first --run-test");
  } else {
    expect(!test, "no test run without --run-test and two arguments after it");
  }
  // The user is told what is missing exactly when a --run-test lacks its paths.
  bool incomplete = runTest < arguments.size() && runTest + 2 >= arguments.size();
  expect(missingTestArguments(arguments).has_value() == incomplete,
         "a message for a --run-test without two arguments after it, and only then");

  std::vector<std::string> kept = applicationArguments(arguments);
  std::vector<std::string> expected;
  if (!arguments.empty()) expected.push_back(arguments[0]);
  for (size_t i = 1; i < runTest; ++i) expected.push_back(arguments[i]);
  expect(kept == expected, "GApplication gets the program and every argument before --run-test");
}

void checkHandOver(const std::vector<std::string>& arguments) {
  constexpr std::string_view kServer = "https://mail.example.org";
  size_t refused = 0;
  size_t opened = 0;
  for (const std::string& argument : arguments) {
    HandOverKind kind = classifyHandOver(argument, kServer);
    std::optional<std::string> scheme = schemeOf(argument);
    expect((kind == HandOverKind::MailLink) == (scheme == "mailto"),
           "exactly the mailto: scheme in small letters is a mail link");
    if (kind == HandOverKind::ServerPage || kind == HandOverKind::OtherSite) {
      expect(isValidUrl(argument) && mayOpenElsewhere(argument),
             "a web address is a valid URL the desktop may open");
      expect((kind == HandOverKind::ServerPage) == sameOrigin(argument, kServer),
             "a web address is the server's page exactly when it is on the server");
    }
    if (!scheme) expect(kind == HandOverKind::File, "text without a scheme is a file");
    refused += kind == HandOverKind::File ? 1 : 0;
    opened += kind == HandOverKind::File || kind == HandOverKind::Ignored ? 0 : 1;
  }
  HandOver plan = planHandOver(arguments, kServer);
  expect(plan.refusals.size() == refused && plan.anythingToOpen() == (opened > 0),
         "every file is refused once, and every other URL is opened or ignored");
  for (const std::string& line : plan.refusals) {
    expect(isValidUtf8(line) && line.find('\0') == std::string::npos,
           "a refusal is UTF-8 text that D-Bus can carry");
  }
}

void checkBundleInfo(std::string_view text) {
  BundleInfo info = parseBundleInfo(text);
  if (!info.defaultServer && !info.version) return;
  // A byte order mark in front of the file is allowed, as RFC 8259 lets a parser do.
  std::string_view withoutMark = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
  expect(fuzz::isOneJsonText(withoutMark), "Info.json values come only from one JSON text");
  nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  expect(document.is_object(), "Info.json values come only from an object");
  auto matches = [&](std::string_view key, const std::optional<std::string>& value) {
    auto found = document.find(key);
    bool isText = found != document.end() && found->is_string();
    return isText ? value == found->get<std::string>() : !value;
  };
  expect(
      matches(kInfoDefaultServerKey, info.defaultServer) && matches(kInfoVersionKey, info.version),
      "each value is the key's text, or nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::asText(data, size);
  std::vector<std::string> arguments = splitArguments(text);
  checkArguments(arguments);
  checkHandOver(arguments);
  checkBundleInfo(text);
  expect(isValidUtf8(text) == fuzz::isUtf8(text), "the UTF-8 check agrees with RFC 3629");
  return 0;
}
