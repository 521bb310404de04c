// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Lines written to a file descriptor without ever waiting for its reader. Standard error may be a
// pipe that a launcher or a test harness never reads; once it is full, a plain write would hold up
// the main loop, and with it every page message and D-Bus call, until somebody reads.

#include <glib.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace tarnu {

class LineWriter {
 public:
  // Writes to `fd`, which stays the caller's and must stay open as long as the writer.
  explicit LineWriter(int fd);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Writes `line` and a line feed, whole or not at all, so that the reader never sees a cut line
  // or two lines run together. A line is dropped when the reader has left no room for any of it,
  // and when it comes while an earlier line is still going out: a line longer than the room left
  // goes out in parts, the rest from the main loop as the reader makes room. The lines before a
  // dropped line have gone out; the first line logged after the reader has made room goes out
  // again. True when the line is written or on its way.
  bool write(std::string_view line);

 private:
  // Pipe stands for a pipe, a terminal, and anything else whose writes may wait for a reader.
  enum class Kind { File, Socket, Pipe };

  // Writes what goes of `data` without waiting: the count, 0 when there is no room, or -1 when
  // the descriptor takes nothing any more.
  ssize_t writeSome(std::string_view data);
  static gboolean onWritable(gint fd, GIOCondition condition, gpointer self);

  int fd_;
  Kind kind_ = Kind::Pipe;
  // A descriptor of its own for a pipe or terminal, in non-blocking mode; the caller's one is
  // shared with other writers (the web processes, the program that started this one) and keeps
  // its mode. -1 when none could be opened: then each write asks first whether there is room.
  int ownFd_ = -1;
  // What a line that went out in parts still has to write.
  std::string rest_;
  guint watch_ = 0;
};

}  // namespace tarnu
