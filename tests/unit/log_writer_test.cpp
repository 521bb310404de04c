// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/log_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tarnu {
namespace {

using namespace std::chrono_literals;

// The two ends of a pipe or a socket pair, closed at the end of the test.
struct Channel {
  int read = -1;
  int write = -1;
  ~Channel() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
};

Channel makePipe() {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  return {ends[0], ends[1]};
}

Channel makeSocketPair() {
  int ends[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  return {ends[0], ends[1]};
}

// Up to `most` bytes of what the channel holds now, without waiting for more.
std::string drain(int fd, size_t most = SIZE_MAX) {
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::string text;
  char buffer[65536];
  ssize_t n;
  while (text.size() < most &&
         (n = read(fd, buffer, std::min(sizeof buffer, most - text.size()))) > 0)
    text.append(buffer, static_cast<size_t>(n));
  fcntl(fd, F_SETFL, flags);
  return text;
}

void runMainLoopBriefly() {
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

// Reads and runs the main loop by turns until `expected` bytes have come or nothing comes any
// more; what came.
std::string readAll(int fd, size_t expected) {
  std::string text;
  for (int idle = 0; text.size() < expected && idle < 50;) {
    std::string more = drain(fd);
    idle = more.empty() ? idle + 1 : 0;
    text += more;
    runMainLoopBriefly();
  }
  runMainLoopBriefly();
  return text + drain(fd);
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    lines.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  EXPECT_EQ(from, text.size()) << "a line was cut";
  return lines;
}

std::string numbered(int i, size_t length) {
  std::string line = std::to_string(i) + ' ';
  line.resize(length, 'x');
  return line;
}

// Writes numbered lines of `length` until the writer drops one; returns how many it took.
int fillUntilDropped(LineWriter& writer, size_t length) {
  for (int i = 0; i < 1000000; ++i) {
    if (!writer.write(numbered(i, length))) return i;
  }
  ADD_FAILURE() << "the writer never dropped a line";
  return 0;
}

class LineWriterTest : public ::testing::TestWithParam<Channel (*)()> {};

TEST_P(LineWriterTest, KeepsWhatFindsItFullAndWritesItInOrderAsItDrains) {
  Channel channel = GetParam()();
  LineWriter writer(channel.write);
  // Far more than the channel holds, lines both shorter and longer than a pipe's atomic write.
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    std::string line = numbered(i, i % 10 ? 1000 : 10000);
    ASSERT_TRUE(writer.write(line)) << i;
    expected += line + '\n';
  }
  EXPECT_GT(writer.waiting(), 0u);
  EXPECT_EQ(readAll(channel.read, expected.size()), expected);
  EXPECT_EQ(writer.waiting(), 0u);
}

TEST_P(LineWriterTest, DropsOnlyPastTheLimitAndSaysHowManyWhereTheyWere) {
  Channel channel = GetParam()();
  LineWriter writer(channel.write, 100000);
  int taken = fillUntilDropped(writer, 1000);
  // The channel's own room, then the limit: the line that found the limit reached is the first
  // one dropped.
  EXPECT_GE(writer.waiting(), 100000u);
  EXPECT_LT(writer.waiting(), 100000u + 1001u);
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(writer.write("dropped too"));
  std::vector<std::string> lines = splitLines(readAll(channel.read, SIZE_MAX));
  ASSERT_EQ(lines.size(), static_cast<size_t>(taken) + 1);
  for (int i = 0; i < taken; ++i) ASSERT_EQ(lines[i], numbered(i, 1000));
  EXPECT_EQ(lines.back(), droppedLinesNotice(10));
  EXPECT_EQ(lines.back(),
            "tarnu-mail: 10 lines were dropped here: standard error was full for "
            "too long");
  // Said once: the next line comes by itself.
  EXPECT_TRUE(writer.write("after"));
  EXPECT_EQ(readAll(channel.read, 6), "after\n");
}

TEST_P(LineWriterTest, TheFirstLineTakenAfterADropFollowsTheNotice) {
  Channel channel = GetParam()();
  LineWriter writer(channel.write, 100000);
  int taken = fillUntilDropped(writer, 1000);
  // The reader reads what the channel holds and the writer takes lines again, behind the notice
  // that stands where the one line was dropped. A pipe holds less than the limit, so lines still
  // wait when the next one comes; a socket takes all that waits, and the notice with it.
  std::string first = drain(channel.read);
  runMainLoopBriefly();
  if (GetParam() == &makePipe) {
    EXPECT_GT(writer.waiting(), 0u);
  }
  EXPECT_TRUE(writer.write("next"));
  std::string text = first + readAll(channel.read, SIZE_MAX);
  std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.size(), static_cast<size_t>(taken) + 2);
  EXPECT_EQ(lines[taken - 1], numbered(taken - 1, 1000));
  EXPECT_EQ(lines[taken], droppedLinesNotice(1));
  EXPECT_EQ(lines[taken + 1], "next");
}

TEST_P(LineWriterTest, ALineLongerThanTheChannelGoesOutWholeAndTheNextOneAfterIt) {
  Channel channel = GetParam()();
  LineWriter writer(channel.write);
  std::string longLine(10 << 20, 'l');
  EXPECT_TRUE(writer.write(longLine));
  EXPECT_TRUE(writer.write("next"));
  std::string expected = longLine + "\nnext\n";
  EXPECT_EQ(readAll(channel.read, expected.size()), expected);
}

TEST_P(LineWriterTest, AReaderThatHasGoneTakesNothing) {
  // The program ignores SIGPIPE (GLib's socket code has it ignored in every GIO program).
  signal(SIGPIPE, SIG_IGN);
  Channel channel = GetParam()();
  LineWriter writer(channel.write);
  close(channel.read);
  channel.read = -1;
  EXPECT_FALSE(writer.write("nobody"));
  runMainLoopBriefly();
  EXPECT_FALSE(writer.write("still nobody"));
  EXPECT_EQ(writer.waiting(), 0u);
}

TEST_P(LineWriterTest, WhatWaitsWhenTheReaderGoesIsDroppedAndTheWatchEnds) {
  signal(SIGPIPE, SIG_IGN);
  Channel channel = GetParam()();
  LineWriter writer(channel.write);
  fillUntilDropped(writer, 100000);
  close(channel.read);
  channel.read = -1;
  runMainLoopBriefly();
  EXPECT_EQ(writer.waiting(), 0u);
  EXPECT_FALSE(g_main_context_pending(nullptr));
}

TEST_P(LineWriterTest, FlushWaitsForAReaderThatKeepsReading) {
  Channel channel = GetParam()();
  LineWriter writer(channel.write);
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    ASSERT_TRUE(writer.write(numbered(i, 1000)));
    expected += numbered(i, 1000) + '\n';
  }
  // A slow reader: 1 MB in about 0.3 s, in small bites.
  std::string text;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(channel.read, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<size_t>(n));
      if (text.size() == expected.size()) break;
      std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_TRUE(writer.flush(1s, 30s));
  reader.join();
  EXPECT_EQ(text, expected);
}

TEST_P(LineWriterTest, FlushGivesUpOnAReaderThatReadsNothing) {
  Channel channel = GetParam()();
  LineWriter writer(channel.write);
  fillUntilDropped(writer, 100000);
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(writer.flush(100ms, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

INSTANTIATE_TEST_SUITE_P(Channels, LineWriterTest, ::testing::Values(&makePipe, &makeSocketPair),
                         [](const auto& info) { return info.index == 0 ? "Pipe" : "Socket"; });

TEST(LineWriter, LinesFromManyThreadsStayWholeAndInTheirOrder) {
  Channel channel = makePipe();
  LineWriter writer(channel.write);
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&writer, t] {
      for (int i = 0; i < kLines; ++i) {
        std::string line = std::to_string(t) + ' ' + std::to_string(i) + ' ';
        line.resize(2000, static_cast<char>('a' + t));
        writer.write(line);
      }
    });
  }
  std::string text;
  while (text.size() < kThreads * kLines * 2001u) {
    text += drain(channel.read);
    runMainLoopBriefly();
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : splitLines(text)) {
    int t = line[0] - '0';
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    std::string expected = std::to_string(t) + ' ' + std::to_string(next[t]++) + ' ';
    expected.resize(2000, static_cast<char>('a' + t));
    ASSERT_EQ(line, expected);
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

TEST(LineWriter, AFileTakesEveryLine) {
  char path[] = "/tmp/tarnu-log-writer-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  {
    LineWriter writer(fd, 1000);
    std::string longLine(1 << 20, 'l');
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(writer.write(longLine));
    EXPECT_TRUE(writer.write(""));
    EXPECT_EQ(writer.waiting(), 0u);
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_END), 3 * ((1 << 20) + 1) + 1);
  close(fd);
}

TEST(LineWriter, LeavesTheCallersDescriptorBlocking) {
  Channel channel = makePipe();
  LineWriter writer(channel.write);
  EXPECT_TRUE(writer.write("one"));
  EXPECT_FALSE(fcntl(channel.write, F_GETFL) & O_NONBLOCK);
}

TEST(LineWriter, TheNoticeCountsInTheSingular) {
  EXPECT_EQ(droppedLinesNotice(1),
            "tarnu-mail: 1 line was dropped here: standard error was full for too long");
}

// GLib's log lines, as g_log() and g_log_structured() hand them to the writer.

struct GLibLog {
  Channel errorChannel = makePipe();
  Channel outputChannel = makePipe();
  LineWriter errors{errorChannel.write};
  LineWriter output{outputChannel.write};
  GLibLogTargets targets{errors, false, output, false, G_LOG_LEVEL_ERROR};

  // A line as g_log() hands it on.
  void old(GLogLevelFlags level, const char* domain, const char* message) {
    GLogField fields[] = {{"GLIB_OLD_LOG_API", "1", -1},
                          {"MESSAGE", message, -1},
                          {"PRIORITY", "4", -1},
                          {"GLIB_DOMAIN", domain, -1}};
    writeGLibLog(level, fields, domain ? 4 : 3, &targets);
  }
  // A line as g_log_structured() hands it on.
  void structured(GLogLevelFlags level, const char* domain, const char* message) {
    GLogField fields[] = {{"PRIORITY", "4", -1},
                          {"CODE_FILE", "here.c", -1},
                          {"MESSAGE", message, -1},
                          {"GLIB_DOMAIN", domain, -1}};
    writeGLibLog(level, fields, domain ? 4 : 3, &targets);
  }
};

// GLib's own format with the time of day masked.
std::string masked(const std::string& text) {
  GRegex* time = g_regex_new("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d", GRegexCompileFlags(0),
                             GRegexMatchFlags(0), nullptr);
  char* replaced =
      g_regex_replace_literal(time, text.c_str(), -1, 0, "TIME", GRegexMatchFlags(0), nullptr);
  std::string result(replaced);
  g_free(replaced);
  g_regex_unref(time);
  return result;
}

std::string glibFormat(GLogLevelFlags level, const char* domain, const char* message) {
  GLogField fields[] = {{"MESSAGE", message, -1}, {"GLIB_DOMAIN", domain, -1}};
  char* text = g_log_writer_format_fields(level, fields, domain ? 2 : 1, FALSE);
  std::string result = masked(std::string(text) + '\n');
  g_free(text);
  return result;
}

TEST(GLibLog, KeepsGLibsFormatAndStreams) {
  g_unsetenv("G_MESSAGES_DEBUG");
  GLibLog log;
  log.old(G_LOG_LEVEL_WARNING, "Gtk", "a warning");
  log.structured(G_LOG_LEVEL_CRITICAL, "GLib-GIO", "a critical");
  log.old(G_LOG_LEVEL_MESSAGE, nullptr, "a message");
  log.structured(G_LOG_LEVEL_INFO, "Tarnu", "information");
  EXPECT_EQ(masked(drain(log.errorChannel.read)),
            glibFormat(G_LOG_LEVEL_WARNING, "Gtk", "a warning") +
                glibFormat(G_LOG_LEVEL_CRITICAL, "GLib-GIO", "a critical") +
                glibFormat(G_LOG_LEVEL_MESSAGE, nullptr, "a message"));
  // Information is dropped unless asked for, and goes to standard output when it is.
  EXPECT_EQ(drain(log.outputChannel.read), "");
}

TEST(GLibLog, DebugAndInformationOnlyForTheDomainsNamed) {
  struct Case {
    const char* messagesDebug;  // nullptr: unset
    const char* domain;
    bool shown;
  };
  const Case cases[] = {
      {nullptr, "Tarnu", false}, {"", "Tarnu", false},         {"Gtk", "Tarnu", false},
      {"Tarnu", "Tarnu", true},  {"Gtk Tarnu", "Tarnu", true}, {"all", "Tarnu", true},
      {"all", nullptr, true},    {"Tarnu", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.messagesDebug ? c.messagesDebug : "(unset)") + " / " +
                 (c.domain ? c.domain : "(none)"));
    if (c.messagesDebug)
      g_setenv("G_MESSAGES_DEBUG", c.messagesDebug, TRUE);
    else
      g_unsetenv("G_MESSAGES_DEBUG");
    GLibLog log;
    log.old(G_LOG_LEVEL_DEBUG, c.domain, "debugging");
    log.structured(G_LOG_LEVEL_INFO, c.domain, "information");
    std::string output = drain(log.outputChannel.read);
    EXPECT_EQ(output.find("debugging") != std::string::npos, c.shown) << output;
    EXPECT_EQ(output.find("information") != std::string::npos, c.shown) << output;
    EXPECT_EQ(drain(log.errorChannel.read), "");
  }
  g_unsetenv("G_MESSAGES_DEBUG");
}

TEST(GLibLog, AFullStandardErrorHoldsUpNoThread) {
  GLibLog log;
  fillUntilDropped(log.errors, 100000);
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000; ++i) log.old(G_LOG_LEVEL_WARNING, "Gtk", "a warning");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

using GLibLogDeathTest = ::testing::Test;

TEST_F(GLibLogDeathTest, AFatalLineGoesOutAndEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto fatal = [](GLogLevelFlags level, GLogLevelFlags fatalLevels) {
    LineWriter errors(STDERR_FILENO);
    LineWriter output(STDOUT_FILENO);
    GLibLogTargets targets{errors, false, output, false, fatalLevels};
    GLogField fields[] = {{"MESSAGE", "the last words", -1}, {"GLIB_DOMAIN", "Tarnu", -1}};
    writeGLibLog(level, fields, 2, &targets);
  };
  // g_error(), and a warning under G_DEBUG=fatal-warnings, end the program from the writer.
  EXPECT_DEATH(fatal(G_LOG_LEVEL_ERROR, G_LOG_LEVEL_ERROR), "Tarnu-ERROR \\*\\*: .*the last words");
  EXPECT_DEATH(fatal(G_LOG_LEVEL_WARNING,
                     static_cast<GLogLevelFlags>(G_LOG_LEVEL_ERROR | G_LOG_LEVEL_WARNING)),
               "Tarnu-WARNING \\*\\*: .*the last words");
}

TEST(GLibLog, AWarningThatIsNotFatalLetsTheProgramGoOn) {
  GLibLog log;
  log.structured(G_LOG_LEVEL_WARNING, "Tarnu", "only a warning");
  EXPECT_NE(drain(log.errorChannel.read).find("only a warning"), std::string::npos);
}

}  // namespace
}  // namespace tarnu
