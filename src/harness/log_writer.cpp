// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/log_writer.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace tarnu {

LineWriter::LineWriter(int fd) : fd_(fd) {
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

bool LineWriter::write(std::string_view line) {
  if (!rest_.empty()) return false;
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text += '\n';
  ssize_t written = writeSome(text);
  if (written <= 0) return false;
  if (static_cast<size_t>(written) < text.size()) {
    rest_ = text.substr(static_cast<size_t>(written));
    watch_ = g_unix_fd_add(ownFd_ >= 0 ? ownFd_ : fd_, G_IO_OUT, &LineWriter::onWritable, this);
  }
  return true;
}

ssize_t LineWriter::writeSome(std::string_view data) {
  // A reader that has gone raises SIGPIPE, which GLib's socket code has the process ignore; the
  // write then fails with EPIPE and the line is dropped.
  for (;;) {
    ssize_t written;
    switch (kind_) {
      case Kind::File:
        written = ::write(fd_, data.data(), data.size());
        break;
      case Kind::Socket:
        written = send(fd_, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
      case Kind::Pipe:
        if (ownFd_ >= 0) {
          written = ::write(ownFd_, data.data(), data.size());
        } else {
          // Without a description of its own, a pipe that says it has room takes at least
          // PIPE_BUF bytes without waiting.
          pollfd room{fd_, POLLOUT, 0};
          if (poll(&room, 1, 0) != 1 || !(room.revents & POLLOUT)) return 0;
          written = ::write(fd_, data.data(), std::min<size_t>(data.size(), PIPE_BUF));
        }
        break;
    }
    if (written >= 0) return written;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

gboolean LineWriter::onWritable(gint, GIOCondition, gpointer self) {
  auto* writer = static_cast<LineWriter*>(self);
  ssize_t written = writer->writeSome(writer->rest_);
  if (written < 0) {
    writer->rest_.clear();
  } else {
    writer->rest_.erase(0, static_cast<size_t>(written));
  }
  if (!writer->rest_.empty()) return G_SOURCE_CONTINUE;
  writer->watch_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace tarnu
