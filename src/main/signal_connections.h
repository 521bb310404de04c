#pragma once

// The signal handlers one object connected, so that it can disconnect all of them before it lets
// go of anything. Each connection holds a reference to its instance, so none is left dangling.

#include <glib-object.h>

#include <utility>
#include <vector>

#include "main/gobject_ptr.h"

namespace tarnu {

class SignalConnections {
 public:
  SignalConnections() = default;
  SignalConnections(const SignalConnections&) = delete;
  SignalConnections& operator=(const SignalConnections&) = delete;
  ~SignalConnections() { disconnectAll(); }

  void connect(gpointer instance, const char* signal, GCallback handler, gpointer data) {
    gulong id = g_signal_connect(instance, signal, handler, data);
    connections_.emplace_back(GObjectPtr<GObject>::ref(G_OBJECT(instance)), id);
  }

  void disconnectAll() {
    for (auto& [instance, id] : connections_) g_signal_handler_disconnect(instance.get(), id);
    connections_.clear();
  }

 private:
  std::vector<std::pair<GObjectPtr<GObject>, gulong>> connections_;
};

}  // namespace tarnu
