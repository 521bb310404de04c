// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lines written to a file descriptor without ever waiting for its reader. Standard error may be a
// pipe that a launcher or a test harness never reads, or reads slowly; once it is full, a plain
// write would hold up the main loop, and with it every page message and D-Bus call, until somebody
// reads. So a line that finds no room waits in memory and goes out from the main loop as the
// reader makes room, in the order the lines came.

#include <glib.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

namespace tarnu {

class LineWriter {
 public:
  // What may wait before a new line is taken: enough for a test run's whole log behind a reader
  // that has stopped for a while, little enough to cost nothing that matters when one never reads.
  static constexpr size_t kWaitingLimit = 16 << 20;

  // Writes to `fd`, which stays the caller's and must stay open as long as the writer.
  explicit LineWriter(int fd, size_t waitingLimit = kWaitingLimit);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Writes `line` and a line feed, whole, after every line taken before it: what the descriptor
  // has no room for waits and goes out from the default main context's loop as the reader makes
  // room, so the reader never sees a cut line, two lines run together or lines out of order. A
  // line is dropped only when the waiting limit or more already waits before it, or when the
  // descriptor takes nothing any more (its reader has gone). The first line taken after lines
  // were dropped, or the moment nothing waits any more, is preceded by a line that says how many
  // were dropped there (droppedLinesNotice). True when the line is written or waits.
  //
  // Safe to call from any thread.
  bool write(std::string_view line);

  // Writes what waits, waiting for the reader as long as it keeps taking some within `idle` and
  // no longer than `total` in all: for the end of the program, when the main loop runs no more.
  // True when nothing waits any more.
  bool flush(std::chrono::milliseconds idle, std::chrono::milliseconds total);

  // The bytes that wait, line feeds included.
  size_t waiting() const;

 private:
  // Pipe stands for a pipe, a terminal, and anything else whose writes may wait for a reader.
  enum class Kind { File, Socket, Pipe };

  // Writes what goes of the waiting lines without waiting: the count, 0 when there is no room,
  // or -1 when the descriptor takes nothing any more. Called with mutex_ held.
  ssize_t writeSome();
  // Writes what goes, drops what waits when the descriptor takes nothing any more, and has the
  // main loop write the rest once there is room. Called with mutex_ held; true when nothing waits
  // any more.
  bool writeWaiting();
  // Adds the dropped lines' notice behind what waits. Called with mutex_ held.
  void queueDroppedNotice();
  static gboolean onWritable(gint fd, GIOCondition condition, gpointer self);

  int fd_;
  size_t waitingLimit_;
  Kind kind_ = Kind::Pipe;
  // A descriptor of its own for a pipe or terminal, in non-blocking mode; the caller's one is
  // shared with other writers (the web processes, the program that started this one) and keeps
  // its mode. -1 when none could be opened: then each write asks first whether there is room.
  int ownFd_ = -1;

  mutable std::mutex mutex_;
  struct Line {
    std::string text;  // with its line feed
    bool notice;       // the dropped lines' notice, not a line of the caller's
  };
  // Each line taken and not yet gone out; the first one may be partly out.
  std::deque<Line> lines_;
  // How much of the first line has gone out.
  size_t firstWritten_ = 0;
  size_t waiting_ = 0;
  // Lines dropped since the last notice.
  size_t dropped_ = 0;
  guint watch_ = 0;
};

// The line that stands where `count` lines were dropped.
std::string droppedLinesNotice(size_t count);

// The writers of the process's standard error and standard output, made on first use and never
// destroyed: a line may still be waiting while the program ends.
LineWriter& standardErrorWriter();
LineWriter& standardOutputWriter();

// Where GLib's own log lines go: the streams GLib's default writer would choose (warnings,
// criticals and messages to standard error, information and debugging to standard output), each
// with its colour choice, and the levels that end the program (G_DEBUG=fatal-warnings and the
// like), which GLib keeps to itself and reads once.
struct GLibLogTargets {
  LineWriter& errors;
  bool errorsInColour;
  LineWriter& output;
  bool outputInColour;
  GLogLevelFlags fatalLevels;
};

// A GLogWriterFunc (`targets` is a GLibLogTargets) that does what GLib's default writer does,
// with its formatting, its G_MESSAGES_DEBUG rule (information and debugging dropped unless their
// domain or "all" is named) and its ending of the program on a fatal line, but writes through
// the writers above, so that a full standard error never holds up the thread that logs. A line
// that may end the program waits for the reader to take it, for a few seconds at most.
GLogWriterOutput writeGLibLog(GLogLevelFlags level, const GLogField* fields, gsize count,
                              gpointer targets);

// Has GLib write every log line of the process through writeGLibLog to the standard writers.
// Called once, first thing in main, before any other thread runs.
void routeGLibLogThroughWriters();

}  // namespace tarnu
