// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/page_health_gtk.h"

#include "navigation/navigation_gtk.h"

namespace tarnu {

namespace {

unsigned milliseconds(std::chrono::seconds delay) {
  return static_cast<unsigned>(std::chrono::milliseconds(delay).count());
}

std::optional<std::string> activeUri(WebKitWebView* web) {
  const char* uri = webkit_web_view_get_uri(web);
  return uri ? std::optional<std::string>(uri) : std::nullopt;
}

}  // namespace

PageHealth::PageHealth(WebKitWebView* web, const Settings& settings)
    : web_(web), settings_(settings) {
  connections_.connect<&PageHealth::onLoadChanged>(web, "load-changed", this);
  connections_.connect<&PageHealth::onWebProcessTerminated>(web, "web-process-terminated", this);
  connections_.connect<&PageHealth::onResponsivenessChanged>(
      web, "notify::is-web-process-responsive", this);
}

PageHealth::~PageHealth() {
  connections_.disconnectAll();
}

void PageHealth::onLoadChanged(WebKitLoadEvent event) {
  switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
      reloadWaiting_ = false;
      if (std::optional<std::string> uri = activeUri(web_); !isLocalPage(uri)) lastPage_ = uri;
      // A redirect is an answer from the server; the time starts again for the page it names.
      responseTimer_.start(milliseconds(kResponseTimeout), [this] {
        // The load is stopped first, so that nothing of it arrives after the offline page.
        webkit_web_view_stop_loading(web_);
        showOfflinePage(web_, settings_.server());
      });
      break;
    case WEBKIT_LOAD_COMMITTED:
      responseTimer_.stop();
      showsPage_ = !isLocalPage(activeUri(web_));
      break;
    case WEBKIT_LOAD_FINISHED:
      responseTimer_.stop();
      break;
  }
}

void PageHealth::onResponsivenessChanged(GParamSpec*) {
  if (webkit_web_view_get_is_web_process_responsive(web_)) {
    unresponsiveTimer_.stop();
    return;
  }
  // The engine finds a web process unresponsive a few seconds after a request it did not answer;
  // a Reload among them is what the user wants, and the web process cannot carry it out.
  if (reloadWaiting_) {
    reload();
    return;
  }
  unresponsiveTimer_.start(milliseconds(kUnresponsiveLimit), [this] {
    endWebProcess();
    showStopped(StopReason::Unresponsive);
  });
}

void PageHealth::onWebProcessTerminated(WebKitWebProcessTerminationReason reason) {
  responseTimer_.stop();
  unresponsiveTimer_.stop();
  reloadWaiting_ = false;
  switch (reason) {
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      // Ended by this window, which loads what it wants next itself; or by another window that
      // shares the web process (a pop-up and its opener), whose end this page did not ask for.
      if (!endingProcess_) loadAgain();
      break;
    case WEBKIT_WEB_PROCESS_CRASHED:
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      // A crashed page leaves the window blank; a user expects the mail client back, as a browser
      // tab offers to reload it, but not a page that crashes on every load reloaded without end.
      if (crashes_.mayLoadAgain(PageClock::now())) {
        loadAgain();
      } else {
        showStopped(reason == WEBKIT_WEB_PROCESS_CRASHED ? StopReason::Crashed
                                                         : StopReason::ExceededMemoryLimit);
      }
      break;
  }
}

void PageHealth::reload() {
  if (!webkit_web_view_get_is_web_process_responsive(web_)) {
    endWebProcess();
  } else if (webkit_web_view_is_loading(web_)) {
    webkit_web_view_stop_loading(web_);
  }
  // A web process that is busy does not start the load; responsivenessChanged then sees to it.
  reloadWaiting_ = true;
  loadAgain();
}

void PageHealth::loadAgain() {
  // The engine's own reload asks the server anew for the page on show; loading its address again
  // instead would only move to its fragment within the page, with no request. Over a page of the
  // window's own, or with no page shown yet, the page set out for is loaded.
  std::optional<std::string> target = page();
  if (showsPage_ || !target) {
    webkit_web_view_reload(web_);
  } else {
    webkit_web_view_load_uri(web_, target->c_str());
  }
}

void PageHealth::endWebProcess() {
  endingProcess_ = true;
  // The engine reports the end before the call returns.
  webkit_web_view_terminate_web_process(web_);
  endingProcess_ = false;
}

void PageHealth::showStopped(StopReason reason) {
  showStoppedPage(web_, reason, page(), settings_.server());
}

std::optional<std::string> PageHealth::page() const {
  return pageToLoadAgain(activeUri(web_), lastPage_);
}

}  // namespace tarnu
