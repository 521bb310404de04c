// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way the program connects to a GObject signal: a member function of the object that
// handles it, called through a trampoline that keeps exceptions out of GLib's C frames and turns
// a C++ bool into the gboolean that the signal's caller reads. The member function takes the
// signal's arguments without the emitting instance and without the user data.
//
// SignalConnections remembers every connection one object made, so that it can disconnect all of
// them before it lets go of anything. Each connection holds a reference to its instance, so none is
// left dangling.

#include <glib-object.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "support/gobject_ptr.h"
#include "support/guarded.h"

namespace tarnu {

namespace signal_detail {

template <typename T>
using CType = std::conditional_t<std::is_same_v<T, bool>, gboolean, T>;

template <auto Method>
struct Trampoline;

template <typename Object, typename Result, typename... Arguments,
          Result (Object::*Method)(Arguments...)>
struct Trampoline<Method> {
  static CType<Result> call(gpointer, Arguments... arguments, gpointer self) noexcept {
    if constexpr (std::is_void_v<Result>) {
      guarded("signal handler", [&] { (static_cast<Object*>(self)->*Method)(arguments...); });
    } else {
      return static_cast<CType<Result>>(guarded(
          "signal handler", [&] { return (static_cast<Object*>(self)->*Method)(arguments...); }));
    }
  }
};

}  // namespace signal_detail

// The C callback that runs `Method` on the object passed as user data.
template <auto Method>
GCallback memberCallback() {
  return G_CALLBACK(&signal_detail::Trampoline<Method>::call);
}

class SignalConnections {
 public:
  SignalConnections() = default;
  SignalConnections(const SignalConnections&) = delete;
  SignalConnections& operator=(const SignalConnections&) = delete;
  ~SignalConnections() { disconnectAll(); }

  // Runs `Method` on `object` whenever `instance` emits `signal`.
  template <auto Method, typename Object>
  void connect(gpointer instance, const char* signal, Object* object) {
    gulong id = g_signal_connect(instance, signal, memberCallback<Method>(), object);
    connections_.emplace_back(GObjectPtr<GObject>::ref(G_OBJECT(instance)), id);
  }

  void disconnectAll() {
    // A disposed instance has dropped its handlers already.
    for (auto& [instance, id] : connections_)
      if (g_signal_handler_is_connected(instance.get(), id))
        g_signal_handler_disconnect(instance.get(), id);
    connections_.clear();
  }

 private:
  std::vector<std::pair<GObjectPtr<GObject>, gulong>> connections_;
};

}  // namespace tarnu
