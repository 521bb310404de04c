// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/log_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "support/glib_memory.h"

namespace tarnu {

LineWriter::LineWriter(int fd, size_t waitingLimit) : fd_(fd), waitingLimit_(waitingLimit) {
  struct stat status;
  bool known = fstat(fd, &status) == 0;
  if (known && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))) {
    // A write to a file never waits for a reader.
    kind_ = Kind::File;
  } else if (known && S_ISSOCK(status.st_mode)) {
    // A socket (the journal's, under a service manager) takes a non-blocking send as it is.
    kind_ = Kind::Socket;
  } else {
    // Opening the descriptor's /proc entry opens the pipe or terminal anew: a description of its
    // own, whose non-blocking mode no other writer of the pipe sees.
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    ownFd_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  }
}

LineWriter::~LineWriter() {
  if (watch_) g_source_remove(watch_);
  if (ownFd_ >= 0) close(ownFd_);
}

std::string droppedLinesNotice(size_t count) {
  return "tarnu-mail: " + std::to_string(count) + (count == 1 ? " line was" : " lines were") +
         " dropped here: standard error was full for too long";
}

bool LineWriter::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (waiting_ >= waitingLimit_) {
    ++dropped_;
    return false;
  }
  if (dropped_) queueDroppedNotice();
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text += '\n';
  waiting_ += text.size();
  lines_.push_back({std::move(text), false});
  size_t droppedBefore = dropped_;
  writeWaiting();
  // The descriptor took nothing any more, and the line went with what waited.
  return dropped_ == droppedBefore;
}

void LineWriter::queueDroppedNotice() {
  std::string text = droppedLinesNotice(dropped_) + '\n';
  dropped_ = 0;
  waiting_ += text.size();
  lines_.push_back({std::move(text), true});
}

ssize_t LineWriter::writeSome() {
  // Without a description of its own, a pipe that says it has room takes at least PIPE_BUF bytes
  // without waiting, and no more is sure to go.
  bool guarded = kind_ == Kind::Pipe && ownFd_ < 0;
  size_t budget = guarded ? PIPE_BUF : SIZE_MAX;
  std::vector<iovec> parts;
  size_t offset = firstWritten_;
  for (const Line& line : lines_) {
    if (parts.size() == IOV_MAX || budget == 0) break;
    size_t size = std::min(line.text.size() - offset, budget);
    parts.push_back({const_cast<char*>(line.text.data()) + offset, size});
    budget -= size;
    offset = 0;
  }
  if (guarded) {
    pollfd room{fd_, POLLOUT, 0};
    if (poll(&room, 1, 0) != 1 || !(room.revents & POLLOUT)) return 0;
  }
  // A reader that has gone raises SIGPIPE, which GLib's socket code has the process ignore; the
  // write then fails with EPIPE and what waits is dropped.
  for (;;) {
    ssize_t written;
    if (kind_ == Kind::Socket) {
      msghdr message{};
      message.msg_iov = parts.data();
      message.msg_iovlen = parts.size();
      written = sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      written = writev(ownFd_ >= 0 ? ownFd_ : fd_, parts.data(), static_cast<int>(parts.size()));
    }
    if (written >= 0) return written;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

bool LineWriter::writeWaiting() {
  while (!lines_.empty()) {
    ssize_t written = writeSome();
    if (written < 0) {
      // Nobody will read these; they are counted, so that a reader that comes back (a file on
      // a disk that had no room, say) learns of the hole.
      for (const Line& line : lines_) dropped_ += line.notice ? 0 : 1;
      lines_.clear();
      firstWritten_ = 0;
      waiting_ = 0;
      return true;
    }
    if (written == 0) break;
    waiting_ -= static_cast<size_t>(written);
    size_t left = static_cast<size_t>(written);
    while (left > 0) {
      size_t rest = lines_.front().text.size() - firstWritten_;
      if (left < rest) {
        firstWritten_ += left;
        break;
      }
      left -= rest;
      lines_.pop_front();
      firstWritten_ = 0;
    }
  }
  if (lines_.empty()) return true;
  if (!watch_) {
    watch_ = g_unix_fd_add(ownFd_ >= 0 ? ownFd_ : fd_, G_IO_OUT, &LineWriter::onWritable, this);
  }
  return false;
}

gboolean LineWriter::onWritable(gint, GIOCondition, gpointer self) {
  auto* writer = static_cast<LineWriter*>(self);
  std::lock_guard lock(writer->mutex_);
  size_t droppedBefore = writer->dropped_;
  bool empty = writer->writeWaiting();
  // Once what waited has gone out, the reader learns of the lines dropped behind it, without
  // waiting for another line to come.
  if (empty && writer->dropped_ && writer->dropped_ == droppedBefore) {
    writer->queueDroppedNotice();
    empty = writer->writeWaiting();
  }
  if (!empty) return G_SOURCE_CONTINUE;
  writer->watch_ = 0;
  return G_SOURCE_REMOVE;
}

bool LineWriter::flush(std::chrono::milliseconds idle, std::chrono::milliseconds total) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + total;
  std::lock_guard lock(mutex_);
  for (;;) {
    size_t droppedBefore = dropped_;
    if (writeWaiting()) {
      if (!dropped_ || dropped_ != droppedBefore) return true;
      queueDroppedNotice();
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd room{ownFd_ >= 0 ? ownFd_ : fd_, POLLOUT, 0};
    if (poll(&room, 1, static_cast<int>(std::min(idle, left).count())) == 0) return false;
  }
}

size_t LineWriter::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

namespace {

const char* fieldValue(const GLogField* fields, gsize count, std::string_view key) {
  for (gsize i = 0; i < count; ++i) {
    // Only text fields are read: a field of the program's own may hold any bytes.
    if (fields[i].length < 0 && key == fields[i].key)
      return static_cast<const char*>(fields[i].value);
  }
  return nullptr;
}

}  // namespace

GLogWriterOutput writeGLibLog(GLogLevelFlags level, const GLogField* fields, gsize count,
                              gpointer data) {
  auto& targets = *static_cast<GLibLogTargets*>(data);
  const char* domain = fieldValue(fields, count, "GLIB_DOMAIN");
  if (g_log_writer_default_would_drop(level, domain)) return G_LOG_WRITER_HANDLED;
  // g_log() has already decided whether its line is fatal, and ends the program itself once the
  // line is written; a structured line is fatal when it says so or its level is a fatal one,
  // and then the writer ends the program, as GLib's default writer does.
  bool fromOldApi = count > 0 && fields[0].key == std::string_view("GLIB_OLD_LOG_API") &&
                    fields[0].length < 0 &&
                    static_cast<const char*>(fields[0].value) == std::string_view("1");
  bool endsHere = (level & G_LOG_FLAG_FATAL) || (!fromOldApi && (level & targets.fatalLevels));
  bool mayEnd = endsHere || (level & (targets.fatalLevels | G_LOG_FATAL_MASK));

  bool toErrors = level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                           G_LOG_LEVEL_MESSAGE);
  LineWriter& writer = toErrors ? targets.errors : targets.output;
  GCharPtr text(g_log_writer_format_fields(
      level, fields, count, toErrors ? targets.errorsInColour : targets.outputInColour));
  writer.write(text.get());
  if (mayEnd) {
    // The program is about to end: its last words go out first, unless the reader has stopped.
    using namespace std::chrono_literals;
    targets.errors.flush(1s, 3s);
    targets.output.flush(1s, 3s);
  }
  if (endsHere) {
    // As GLib's default writer ends the program: a breakpoint, which stops a debugger there and
    // otherwise ends the process.
    G_BREAKPOINT();
    g_abort();
  }
  return G_LOG_WRITER_HANDLED;
}

void routeGLibLogThroughWriters() {
  // GLib offers no way to read its fatal levels but setting them, which hands back the old ones.
  GLogLevelFlags fatalLevels =
      g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK));
  g_log_set_always_fatal(fatalLevels);
  static GLibLogTargets targets{
      standardErrorWriter(), static_cast<bool>(g_log_writer_supports_color(STDERR_FILENO)),
      standardOutputWriter(), static_cast<bool>(g_log_writer_supports_color(STDOUT_FILENO)),
      static_cast<GLogLevelFlags>((fatalLevels & G_LOG_LEVEL_MASK) | G_LOG_LEVEL_ERROR)};
  g_log_set_writer_func(&writeGLibLog, &targets, nullptr);
}

LineWriter& standardErrorWriter() {
  static LineWriter& writer = *new LineWriter(STDERR_FILENO);
  return writer;
}

LineWriter& standardOutputWriter() {
  static LineWriter& writer = *new LineWriter(STDOUT_FILENO);
  return writer;
}

}  // namespace tarnu
