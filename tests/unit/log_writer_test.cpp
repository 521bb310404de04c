// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/log_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tarnu {
namespace {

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

// Everything the channel holds now, without waiting for more.
std::string drain(int fd) {
  int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::string text;
  char buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  fcntl(fd, F_SETFL, flags);
  return text;
}

void runMainLoopBriefly() {
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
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

// Writes numbered lines of `length` until the writer drops one; returns how many went out.
int fillUntilDropped(LineWriter& writer, size_t length) {
  for (int i = 0; i < 100000; ++i) {
    std::string line = std::to_string(i) + ' ';
    line.resize(length, 'x');
    if (!writer.write(line)) return i;
  }
  ADD_FAILURE() << "the channel never filled";
  return 0;
}

class LineWriterTest : public ::testing::TestWithParam<Channel (*)()> {};

TEST_P(LineWriterTest, DropsWholeLinesWhenFullAndGoesOnOnceRead) {
  Channel channel = GetParam()();
  LineWriter writer(channel.write);
  int written = fillUntilDropped(writer, 100);
  ASSERT_GT(written, 0);
  std::vector<std::string> lines = splitLines(drain(channel.read));
  ASSERT_EQ(lines.size(), static_cast<size_t>(written));
  for (int i = 0; i < written; ++i) EXPECT_TRUE(lines[i].starts_with(std::to_string(i) + ' '));
  runMainLoopBriefly();
  EXPECT_TRUE(writer.write("after"));
  EXPECT_EQ(drain(channel.read), "after\n");
}

TEST_P(LineWriterTest, FinishesALongLineOnceReadAndDropsLinesMeanwhile) {
  Channel channel = GetParam()();
  LineWriter writer(channel.write);
  int written = fillUntilDropped(writer, 100);
  std::string first = drain(channel.read);
  // Room for some of a line far longer than the channel holds, not for all of it.
  std::string longLine(1 << 20, 'l');
  EXPECT_TRUE(writer.write(longLine));
  EXPECT_FALSE(writer.write("meanwhile"));
  std::string text;
  for (int i = 0; i < 1000 && text.size() < longLine.size() + 1; ++i) {
    text += drain(channel.read);
    runMainLoopBriefly();
  }
  text += drain(channel.read);
  EXPECT_EQ(text, longLine + '\n');
  EXPECT_TRUE(writer.write("next"));
  EXPECT_EQ(drain(channel.read), "next\n");
  EXPECT_EQ(splitLines(first).size(), static_cast<size_t>(written));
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
}

INSTANTIATE_TEST_SUITE_P(Channels, LineWriterTest, ::testing::Values(&makePipe, &makeSocketPair),
                         [](const auto& info) { return info.index == 0 ? "Pipe" : "Socket"; });

TEST(LineWriter, AFileTakesEveryLine) {
  char path[] = "/tmp/tarnu-log-writer-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  {
    LineWriter writer(fd);
    std::string longLine(1 << 20, 'l');
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(writer.write(longLine));
    EXPECT_TRUE(writer.write(""));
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

}  // namespace
}  // namespace tarnu
