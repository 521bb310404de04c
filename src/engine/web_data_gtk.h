// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The web data of the network session that every window shares: the session cookies kept in a
// file of their own across restarts, and clearing everything when the user signs out.

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/callbacks.h"
#include "support/signals.h"

namespace tarnu {

class WebData {
 public:
  // `folder` is the network session's own data folder.
  WebData(WebKitNetworkSession* session, std::string folder);
  ~WebData();
  WebData(const WebData&) = delete;
  WebData& operator=(const WebData&) = delete;

  // Gives the engine back the session cookies kept at the last run; `done` runs once they are
  // all in, so that no page is requested without them.
  void restore(std::function<void()> done);
  // Removes every cookie and all website data, and the kept session cookies.
  void clearAll(std::function<void()> done);
  // Writes the session cookies now if a change is still waiting to be written; `done` runs once
  // the file is up to date and no call to the engine's cookies is on its way any more, so that
  // the session can be let go.
  void flush(std::function<void()> done);

 private:
  void onCookiesChanged();
  // Writes the session cookies the engine holds; `written` runs once they are.
  void save(std::function<void()> written = {});
  // A call to the engine's cookies or data has started, or has come back.
  void started() { ++inFlight_; }
  void settled();

  WebKitNetworkSession* session_;
  std::string file_;
  Timer saveTimer_;
  bool restoring_ = false;
  int inFlight_ = 0;
  std::vector<std::function<void()>> whenSettled_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Writes asked of the engine whose answer has not come yet.
  std::shared_ptr<int> savesUnderWay_ = std::make_shared<int>(0);
  SignalConnections connections_;
};

}  // namespace tarnu
