// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/web_data_gtk.h"

#include <glib/gstdio.h>

#include <vector>

#include "engine/cookie_file.h"
#include "support/callbacks.h"
#include "support/glib_memory.h"
#include "support/text.h"

namespace tarnu {

namespace {

// Many cookies change at once when a page loads; they are written once things have settled.
constexpr unsigned kSaveDelayMilliseconds = 300;
// How long the program's end waits for the engine to list the cookies still to be written.
constexpr unsigned kLastSaveMilliseconds = 2000;

WebKitCookieManager* cookieManager(WebKitNetworkSession* session) {
  return webkit_network_session_get_cookie_manager(session);
}

std::string sameSiteName(SoupSameSitePolicy policy) {
  switch (policy) {
    case SOUP_SAME_SITE_POLICY_NONE:
      return "None";
    case SOUP_SAME_SITE_POLICY_LAX:
      return "Lax";
    case SOUP_SAME_SITE_POLICY_STRICT:
      return "Strict";
  }
  return "";
}

SoupCookie* newSoupCookie(const StoredCookie& stored) {
  // No maximum age: it stays a session cookie, as the server set it.
  SoupCookie* cookie = soup_cookie_new(stored.name.c_str(), stored.value.c_str(),
                                       stored.domain.c_str(), stored.path.c_str(), -1);
  soup_cookie_set_secure(cookie, stored.secure);
  soup_cookie_set_http_only(cookie, stored.httpOnly);
  if (stored.sameSite == "None")
    soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_NONE);
  if (stored.sameSite == "Lax") soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_LAX);
  if (stored.sameSite == "Strict")
    soup_cookie_set_same_site_policy(cookie, SOUP_SAME_SITE_POLICY_STRICT);
  return cookie;
}

}  // namespace

WebData::WebData(WebKitNetworkSession* session, std::string folder) : session_(session) {
  GCharPtr file(g_build_filename(folder.c_str(), kSessionCookieFileName.data(), nullptr));
  file_ = file.get();
  connections_.connect<&WebData::onCookiesChanged>(cookieManager(session_), "changed", this);
}

WebData::~WebData() {
  connections_.disconnectAll();
  // The program is ending, by Quit or by a logout's SIGTERM: cookies that changed since they were
  // last written (a sign-in a moment ago) are written now, and a write already under way would be
  // dropped with this object. The main loop has stopped, so it is run here until the engine has
  // listed the cookies, for two seconds at most.
  if (!saveTimer_.running() && *savesUnderWay_ == 0) return;
  saveTimer_.stop();
  auto written = std::make_shared<bool>(false);
  save([written] { *written = true; });
  auto late = std::make_shared<bool>(false);
  guint deadline = g_timeout_add(
      kLastSaveMilliseconds,
      +[](gpointer late) -> gboolean {
        *static_cast<bool*>(late) = true;
        return G_SOURCE_REMOVE;
      },
      late.get());
  while (!*written && !*late) g_main_context_iteration(nullptr, TRUE);
  if (!*late) g_source_remove(deadline);
}

void WebData::restore(std::function<void()> done) {
  std::vector<StoredCookie> cookies = decodeCookies(readUtf8File(file_).value_or(""));
  if (cookies.empty()) {
    done();
    return;
  }
  restoring_ = true;
  auto left = std::make_shared<size_t>(cookies.size());
  auto finish = std::make_shared<std::function<void()>>(std::move(done));
  for (const StoredCookie& stored : cookies) {
    SoupCookie* cookie = newSoupCookie(stored);
    GAsyncReadyCallback callback;
    gpointer data;
    asyncReady(
        [left, finish, alive = std::weak_ptr<bool>(alive_), this](GObject* source,
                                                                  GAsyncResult* result) {
          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          bool last = --*left == 0;
          if (last && alive.lock()) restoring_ = false;
          if (last) (*finish)();
          if (alive.lock()) settled();
        },
        &callback, &data);
    started();
    webkit_cookie_manager_add_cookie(cookieManager(session_), cookie, nullptr, callback, data);
    soup_cookie_free(cookie);
  }
}

void WebData::clearAll(std::function<void()> done) {
  g_unlink(file_.c_str());
  GAsyncReadyCallback callback;
  gpointer data;
  asyncReady(
      [done = std::move(done), alive = std::weak_ptr<bool>(alive_), this](GObject* source,
                                                                          GAsyncResult* result) {
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                 nullptr);
        done();
        if (alive.lock()) settled();
      },
      &callback, &data);
  started();
  webkit_website_data_manager_clear(webkit_network_session_get_website_data_manager(session_),
                                    WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, callback, data);
}

void WebData::onCookiesChanged() {
  // The cookies put back at start-up are the file's own; nothing needs writing for them.
  if (restoring_ || saveTimer_.running()) return;
  saveTimer_.start(kSaveDelayMilliseconds, [this] { save(); });
}

void WebData::flush(std::function<void()> done) {
  if (saveTimer_.running()) {
    saveTimer_.stop();
    save();
  }
  if (inFlight_ == 0) {
    done();
  } else {
    whenSettled_.push_back(std::move(done));
  }
}

void WebData::settled() {
  if (--inFlight_ > 0) return;
  // The work may let go of this object.
  std::vector<std::function<void()>> settled = std::move(whenSettled_);
  whenSettled_.clear();
  for (auto& work : settled) work();
}

void WebData::save(std::function<void()> written) {
  ++*savesUnderWay_;
  GAsyncReadyCallback callback;
  gpointer data;
  asyncReady(
      [alive = std::weak_ptr<bool>(alive_), file = file_, underWay = savesUnderWay_,
       written = std::move(written), this](GObject* source, GAsyncResult* result) {
        --*underWay;
        GList* all = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                  result, nullptr);
        std::vector<StoredCookie> kept;
        for (GList* item = all; item; item = item->next) {
          auto* cookie = static_cast<SoupCookie*>(item->data);
          // A cookie with an expiry date is the engine's own storage's to keep.
          if (soup_cookie_get_expires(cookie)) continue;
          kept.push_back({soup_cookie_get_name(cookie), soup_cookie_get_value(cookie),
                          soup_cookie_get_domain(cookie), soup_cookie_get_path(cookie),
                          static_cast<bool>(soup_cookie_get_secure(cookie)),
                          static_cast<bool>(soup_cookie_get_http_only(cookie)),
                          sameSiteName(soup_cookie_get_same_site_policy(cookie))});
        }
        g_list_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        if (!alive.lock()) return;
        if (kept.empty()) {
          g_unlink(file.c_str());
        } else {
          // Sign-in cookies are secrets: the file is the user's alone, written in one step.
          std::string text = encodeCookies(kept);
          g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                   G_FILE_SET_CONTENTS_CONSISTENT, 0600, nullptr);
        }
        if (written) written();
        settled();
      },
      &callback, &data);
  started();
  webkit_cookie_manager_get_all_cookies(cookieManager(session_), nullptr, callback, data);
}

}  // namespace tarnu
