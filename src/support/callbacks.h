// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Work that runs later, from the main loop: after the current engine callback has returned, or
// when an asynchronous call finishes. The work is a closure; one that needs an object checks its
// weak handle first, so it does nothing once the object is gone. No exception leaves the closure.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <utility>

#include "support/guarded.h"

namespace tarnu {

// Runs `work` once, from the main loop, at `priority`.
inline void runLater(std::function<void()> work, int priority = G_PRIORITY_DEFAULT) {
  g_idle_add_full(
      priority,
      +[](gpointer data) -> gboolean {
        guarded("deferred work", [&] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs `work` once, after `milliseconds`.
inline void runAfter(unsigned milliseconds, std::function<void()> work) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, milliseconds,
      +[](gpointer data) -> gboolean {
        guarded("timed work", [&] { (*static_cast<std::function<void()>*>(data))(); });
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs work once after a delay unless it is stopped first, or destroyed: an object that owns a
// Timer never hears from it once it is gone. Starting it again replaces the earlier start.
class Timer {
 public:
  Timer() = default;
  ~Timer() { stop(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void start(unsigned milliseconds, std::function<void()> work) {
    stop();
    work_ = std::move(work);
    source_ = g_timeout_add(
        milliseconds,
        +[](gpointer self) -> gboolean {
          auto* timer = static_cast<Timer*>(self);
          timer->source_ = 0;
          // The work may start the timer again, or end its owner and the timer with it.
          std::function<void()> work;
          work.swap(timer->work_);
          guarded("timer", [&] { work(); });
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void stop() {
    if (source_) g_source_remove(source_);
    source_ = 0;
    work_ = nullptr;
  }

  bool running() const { return source_ != 0; }

 private:
  guint source_ = 0;
  std::function<void()> work_;
};

using AsyncDone = std::function<void(GObject* source, GAsyncResult* result)>;

// The callback and its data for a GIO-style asynchronous call: `done` runs once with the result.
inline void asyncReady(AsyncDone done, GAsyncReadyCallback* callback, gpointer* data) {
  *callback = +[](GObject* source, GAsyncResult* result, gpointer boxed) {
    std::unique_ptr<AsyncDone> work(static_cast<AsyncDone*>(boxed));
    guarded("asynchronous result", [&] { (*work)(source, result); });
  };
  *data = new AsyncDone(std::move(done));
}

}  // namespace tarnu
