// SPDX-License-Identifier: GPL-3.0-or-later
// The local test web client. It serves a small fake mail web client plus a handful of helper
// routes, so that the end-to-end tests and the demo can run the desktop program against a server
// they fully control. It listens on the loopback address only, prints its port once listening,
// and keeps a log of what it was asked for so that tests can check what the program loaded.

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <nlohmann/json.hpp>

#include "support/text.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::json;
using tarnu::escapeHtml;

const std::string kHtmlType = "text/html; charset=utf-8";
const std::string kTextType = "text/plain; charset=utf-8";
const std::string kJsonType = "application/json";
constexpr guint kDefaultDownMs = 3000;
constexpr guint kRelistenRetryMs = 100;
constexpr size_t kBenchPageBytes = 200 * 1024;

class FlagWait;

struct ServerState {
  SoupServer* server = nullptr;
  GMainLoop* loop = nullptr;
  guint port = 0;
  gint64 startedAt = 0;
  guint downMs = kDefaultDownMs;
  Json requests = Json::array();
  Json beacons = Json::array();
  std::map<std::string, std::string> flags;
  std::multimap<std::string, std::unique_ptr<FlagWait>> flagWaits;
  std::string benchPage;
};

double secondsSinceStart(const ServerState& state) {
  return static_cast<double>(g_get_monotonic_time() - state.startedAt) / G_USEC_PER_SEC;
}

// Headers, user agents and queries come from the client and may hold invalid UTF-8; replacing it
// keeps the JSON encoder from throwing.
std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The query table libsoup hands over is already URL-decoded.
std::optional<std::string> queryValue(GHashTable* query, const char* key) {
  const char* value = query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
  if (!value) return std::nullopt;
  return std::string(value);
}

guint queryMilliseconds(GHashTable* query, guint fallback) {
  std::optional<std::string> text = queryValue(query, "ms");
  if (!text) return fallback;
  guint64 value = 0;
  if (!g_ascii_string_to_unsigned(text->c_str(), 10, 0, G_MAXUINT, &value, nullptr))
    return fallback;
  return static_cast<guint>(value);
}

void respond(SoupServerMessage* msg, guint status, const std::string& type, std::string_view body) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

void respondNotFound(SoupServerMessage* msg) {
  respond(msg, 404, kTextType, "Not found\n");
}

// Assets are read on every request, so that editing the web client needs no rebuild.
std::optional<std::string> readAsset(const std::string& name) {
  g_autofree char* path = g_build_filename(TARNU_TEST_SERVER_ASSETS, name.c_str(), nullptr);
  g_autofree char* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path, &contents, &length, nullptr)) return std::nullopt;
  return std::string(contents, length);
}

void respondHomePage(SoupServerMessage* msg) {
  if (std::optional<std::string> page = readAsset("index.html")) {
    respond(msg, 200, kHtmlType, *page);
  } else {
    respond(msg, 500, kTextType, "The web client's index.html is missing\n");
  }
}

std::optional<std::string> assetType(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (name.ends_with(extension)) return std::string(type);
  }
  return std::nullopt;
}

// Only plain file names directly inside the assets directory are served, so no request can
// reach a file elsewhere on the machine.
bool respondAsset(SoupServerMessage* msg, std::string_view path) {
  std::string name(path.substr(1));
  if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos) return false;
  std::optional<std::string> type = assetType(name);
  if (!type) return false;
  std::optional<std::string> contents = readAsset(name);
  if (!contents) return false;
  respond(msg, 200, *type, *contents);
  return true;
}

std::string standalonePage(const std::string& title, const std::string& background) {
  return "<!doctype html><html lang=en><meta charset=utf-8><title>" + escapeHtml(title) +
         "</title><body style=\"margin:0;padding:32px;font:15px system-ui,sans-serif;color:#16171c;"
         "background:" +
         escapeHtml(background) + "\"><h1 style=\"font-size:22px\">" + escapeHtml(title) +
         "</h1><p>This page is at <code id=href></code></p>"
         "<script>document.getElementById('href').textContent = location.href;</script>";
}

// The start-up benchmark needs a page about the size of a real mail client's first screen, so the
// message list is generated until the page is big enough.
std::string makeBenchPage() {
  static constexpr std::array<std::string_view, 6> kSenders = {
      "Ada Lovelace",      "Grace Hopper",    "Alan Turing",
      "Katherine Johnson", "Edsger Dijkstra", "Barbara Liskov"};
  static constexpr std::array<std::string_view, 6> kSubjects = {"Lunch on Friday?",
                                                                "Quarterly report",
                                                                "Re: build times",
                                                                "Trip to the observatory",
                                                                "Minutes of the weekly meeting",
                                                                "Your order has shipped"};
  static constexpr std::string_view kSnippet =
      "Thanks for the notes from yesterday. I went through the numbers again and I think we can "
      "cut the start-up time further if we load the list lazily.";
  std::string page =
      "<!doctype html><html lang=en><meta charset=utf-8><title>Bench · Tarnu</title><style>"
      "body{margin:0;font:14px system-ui,sans-serif;color:#16171c;background:#fff}"
      "header{position:sticky;top:0;padding:12px 20px;background:#6d5bff;color:#fff;"
      "font-weight:600}ul{list-style:none;margin:0;padding:0}"
      "li{display:grid;grid-template-columns:180px 1fr 60px;gap:12px;padding:10px 20px;"
      "border-bottom:1px solid #ececf1}li.u .f{font-weight:600}.s{overflow:hidden;"
      "white-space:nowrap;text-overflow:ellipsis}.s span{color:#8a8a8e}time{color:#8a8a8e;"
      "text-align:right}</style><header>Inbox</header><ul>";
  for (int i = 0; page.size() < kBenchPageBytes; ++i) {
    std::string row = "<li";
    if (i % 4 == 0) row += " class=u";
    row += "><span class=f>" + std::string(kSenders[i % kSenders.size()]) +
           "</span><span class=s>" + std::string(kSubjects[i % kSubjects.size()]) + " #" +
           std::to_string(i) + " <span>— " + std::string(kSnippet) + "</span></span><time>" +
           std::to_string(8 + i % 10) + ":" + std::to_string(10 + i % 50) + "</time></li>\n";
    page += row;
  }
  page +=
      "</ul><script>addEventListener('load', () => {"
      "const url = '/__beacon?name=loaded';"
      "if (!(navigator.sendBeacon && navigator.sendBeacon(url))) fetch(url, {method: 'POST'});"
      // A first window opens a pop-up of itself when the benchmark says so, as web clients open a
      // message in a window of its own.
      "if (!window.opener) fetch('/__wait?name=popup').then((reply) => reply.text())"
      ".then(() => window.open(location.href, '_blank'));"
      "});</script>";
  return page;
}

bool startListening(ServerState& state, GError** error) {
  return soup_server_listen_local(state.server, state.port, SOUP_SERVER_LISTEN_IPV4_ONLY, error);
}

gboolean listenAgain(gpointer data) {
  auto& state = *static_cast<ServerState*>(data);
  g_autoptr(GError) error = nullptr;
  if (!startListening(state, &error)) {
    // The old socket can take a moment to let go of the port; try again shortly.
    g_printerr("tarnu-test-server: listening again failed (%s), retrying\n", error->message);
    g_timeout_add(kRelistenRetryMs, listenAgain, data);
  }
  return G_SOURCE_REMOVE;
}

gboolean stopListening(gpointer data) {
  auto& state = *static_cast<ServerState*>(data);
  soup_server_disconnect(state.server);
  g_timeout_add(state.downMs, listenAgain, data);
  return G_SOURCE_REMOVE;
}

// The server goes down only after the "ok" has reached the client, and from an idle callback so
// that libsoup is not in the middle of finishing the very connection it is asked to close.
void onDownReplyFinished(SoupServerMessage*, gpointer data) {
  g_idle_add(stopListening, data);
}

// A reply to /slow waiting for its timeout. It holds a reference on the message, and notices when
// the client goes away first so that it never answers a message libsoup has already finished.
class SlowReply {
 public:
  explicit SlowReply(SoupServerMessage* msg) : msg_(SOUP_SERVER_MESSAGE(g_object_ref(msg))) {
    g_signal_connect(msg_, "finished", G_CALLBACK(onGone), this);
    g_signal_connect(msg_, "disconnected", G_CALLBACK(onGone), this);
  }
  SlowReply(const SlowReply&) = delete;
  SlowReply& operator=(const SlowReply&) = delete;
  ~SlowReply() {
    g_signal_handlers_disconnect_by_data(msg_, this);
    g_object_unref(msg_);
  }

  static gboolean answer(gpointer data) {
    auto* reply = static_cast<SlowReply*>(data);
    if (!reply->gone_) {
      respondHomePage(reply->msg_);
      soup_server_message_unpause(reply->msg_);
    }
    delete reply;
    return G_SOURCE_REMOVE;
  }

 private:
  static void onGone(SoupServerMessage*, gpointer data) {
    static_cast<SlowReply*>(data)->gone_ = true;
  }

  SoupServerMessage* msg_;
  bool gone_ = false;
};

// A request to /__wait held until its flag is set to a value that is not empty, so that a page can
// wait for the benchmark's next step without polling (a poll would itself keep the page busy). It
// holds a reference on the message and notices when the client goes away first.
class FlagWait {
 public:
  explicit FlagWait(SoupServerMessage* msg) : msg_(SOUP_SERVER_MESSAGE(g_object_ref(msg))) {
    g_signal_connect(msg_, "disconnected", G_CALLBACK(onGone), this);
  }
  FlagWait(const FlagWait&) = delete;
  FlagWait& operator=(const FlagWait&) = delete;
  ~FlagWait() {
    g_signal_handlers_disconnect_by_data(msg_, this);
    g_object_unref(msg_);
  }

  void answer(const std::string& value) {
    if (gone_) return;
    respond(msg_, 200, kTextType, value);
    soup_server_message_unpause(msg_);
  }

 private:
  static void onGone(SoupServerMessage*, gpointer data) {
    static_cast<FlagWait*>(data)->gone_ = true;
  }

  SoupServerMessage* msg_;
  bool gone_ = false;
};

void setFlag(ServerState& state, const std::string& name, const std::string& value) {
  state.flags[name] = value;
  if (value.empty()) return;
  auto [first, last] = state.flagWaits.equal_range(name);
  for (auto it = first; it != last; ++it) it->second->answer(value);
  state.flagWaits.erase(first, last);
}

// The test web client with the benchmark's soak script: once told how many, it goes back and forth
// between two of the client's routes, as a user reading mail does, then reports that it is done.
std::optional<std::string> soakPage() {
  std::optional<std::string> page = readAsset("index.html");
  if (!page) return std::nullopt;
  size_t end = page->rfind("</body>");
  if (end == std::string::npos) return std::nullopt;
  page->insert(end, "<script src=\"/bench-soak.js\"></script>\n");
  return page;
}

bool isLogged(std::string_view path) {
  if (path.starts_with("/__")) return false;
  for (std::string_view extension : {".js", ".css", ".svg", ".ico"}) {
    if (path.ends_with(extension)) return false;
  }
  return true;
}

void logRequest(ServerState& state, SoupServerMessage* msg, std::string_view path) {
  const char* rawQuery = g_uri_get_query(soup_server_message_get_uri(msg));
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  const char* userAgent = soup_message_headers_get_one(headers, "User-Agent");
  const char* cookie = soup_message_headers_get_one(headers, "Cookie");
  state.requests.push_back({
      {"method", soup_server_message_get_method(msg)},
      {"path", path},
      {"query", rawQuery ? Json(rawQuery) : Json(nullptr)},
      {"userAgent", userAgent ? Json(userAgent) : Json(nullptr)},
      {"cookie", cookie ? Json(cookie) : Json(nullptr)},
      {"time", secondsSinceStart(state)},
  });
}

std::string postingPage(std::string_view message) {
  Json text = std::string(message);
  return "<!doctype html><meta charset=utf-8><title>Posts a message</title><script>"
         "addEventListener('load',()=>window.TarnuNative&&window.TarnuNative.postMessage(" +
         text.dump() + "))</script><p>Posts a message";
}

void route(ServerState& state, SoupServerMessage* msg, std::string_view path, GHashTable* query) {
  if (path == "/") {
    respondHomePage(msg);
  } else if (path == "/page") {
    respond(msg, 200, kHtmlType,
            standalonePage(queryValue(query, "title").value_or("Page"),
                           queryValue(query, "bg").value_or("white")));
  } else if (path == "/attachment" || path.ends_with("/attachment")) {
    std::string name = queryValue(query, "name").value_or("attachment.bin");
    std::string disposition =
        queryValue(query, "disposition").value_or("attachment; filename=\"" + name + "\"");
    if (disposition != "none") {
      soup_message_headers_replace(soup_server_message_get_response_headers(msg),
                                   "Content-Disposition", disposition.c_str());
    }
    respond(msg, 200, queryValue(query, "type").value_or("application/octet-stream"),
            queryValue(query, "body").value_or("attachment " + name));
  } else if (path == "/redirect") {
    // A server's redirect to another site, as a sign-in through another host starts.
    soup_server_message_set_redirect(msg, 302, queryValue(query, "to").value_or("/").c_str());
  } else if (path == "/file") {
    respond(msg, 200, queryValue(query, "type").value_or("text/plain"),
            queryValue(query, "body").value_or(""));
  } else if (path == "/slow") {
    soup_server_message_pause(msg);
    g_timeout_add(queryMilliseconds(query, 0), SlowReply::answer, new SlowReply(msg));
  } else if (path == "/bench" || path == "/bench/") {
    respond(msg, 200, kHtmlType, state.benchPage);
  } else if (path == "/soak" || path == "/soak/") {
    if (std::optional<std::string> page = soakPage()) {
      respond(msg, 200, kHtmlType, *page);
    } else {
      respond(msg, 500, kTextType, "The web client's index.html is missing\n");
    }
  } else if (path == "/__requests") {
    respond(msg, 200, kJsonType, dumpJson(state.requests));
  } else if (path == "/__requests/clear") {
    if (soup_server_message_get_method(msg) != std::string_view("POST")) {
      respond(msg, 405, kTextType, "Use POST\n");
      return;
    }
    state.requests = Json::array();
    respond(msg, 200, kTextType, "ok");
  } else if (path == "/__control/down") {
    state.downMs = queryMilliseconds(query, kDefaultDownMs);
    g_signal_connect(msg, "finished", G_CALLBACK(onDownReplyFinished), &state);
    respond(msg, 200, kTextType, "ok");
  } else if (path == "/__beacon") {
    state.beacons.push_back(
        {{"name", queryValue(query, "name").value_or("")}, {"time", secondsSinceStart(state)}});
    soup_server_message_set_status(msg, 204, nullptr);
  } else if (path.starts_with("/post-result/")) {
    // Pages that post a message on their own at load, as any page could try to.
    respond(msg, 200, kHtmlType, postingPage(R"({"type":"test-result","from":"page"})"));
  } else if (path.starts_with("/auto-download/")) {
    // A page that starts a download as soon as it has loaded.
    respond(msg, 200, kHtmlType,
            "<!doctype html><meta charset=utf-8><title>Downloads \u00b7 Tarnu</title><script>"
            "addEventListener('load',()=>{const a=document.createElement('a');"
            "a.href='attachment?name=report.txt';document.body.appendChild(a);a.click()})"
            "</script><p>Starts a download");
  } else if (path.starts_with("/post-snapshot/")) {
    respond(msg, 200, kHtmlType, postingPage(R"({"type":"snapshot","name":"outside"})"));
  } else if (path == "/__flag") {
    // A value a test sets and its page script waits for, to take a run one step at a time.
    std::string name = queryValue(query, "name").value_or("");
    if (std::optional<std::string> value = queryValue(query, "value")) setFlag(state, name, *value);
    respond(msg, 200, kTextType, state.flags[name]);
  } else if (path == "/__wait") {
    std::string name = queryValue(query, "name").value_or("");
    if (!state.flags[name].empty()) {
      respond(msg, 200, kTextType, state.flags[name]);
      return;
    }
    soup_server_message_pause(msg);
    state.flagWaits.emplace(name, std::make_unique<FlagWait>(msg));
  } else if (path == "/__beacons") {
    respond(msg, 200, kJsonType, dumpJson(state.beacons));
  } else if (!respondAsset(msg, path)) {
    respondNotFound(msg);
  }
}

void handleRequest(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                   gpointer data) {
  auto& state = *static_cast<ServerState*>(data);
  // Every answer must be fetched afresh, or tests would see what an earlier run left in a cache.
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control",
                               "no-store");
  // Exceptions must not unwind into libsoup; a request that fails answers 500 instead.
  try {
    if (isLogged(path)) logRequest(state, msg, path);
    route(state, msg, path, query);
  } catch (const std::exception& error) {
    respond(msg, 500, kTextType, std::string(error.what()) + "\n");
  }
}

gboolean onQuitSignal(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gint port = 0;
  GOptionEntry entries[] = {
      {"port", 0, 0, G_OPTION_ARG_INT, &port, "Port to listen on (0: any free port)", "N"},
      {nullptr},
  };
  g_autoptr(GOptionContext) options = g_option_context_new("- local test web client");
  g_option_context_add_main_entries(options, entries, nullptr);
  g_autoptr(GError) error = nullptr;
  if (!g_option_context_parse(options, &argc, &argv, &error)) {
    g_printerr("tarnu-test-server: %s\n", error->message);
    return 2;
  }
  if (port < 0 || port > 65535) {
    g_printerr("tarnu-test-server: --port must be between 0 and 65535\n");
    return 2;
  }

  g_autoptr(SoupServer) server = soup_server_new("server-header", "tarnu-test-server", nullptr);
  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  ServerState state;
  state.server = server;
  state.loop = loop;
  state.port = static_cast<guint>(port);
  state.startedAt = g_get_monotonic_time();
  state.benchPage = makeBenchPage();
  soup_server_add_handler(server, nullptr, handleRequest, &state, nullptr);

  if (!startListening(state, &error)) {
    g_printerr("tarnu-test-server: cannot listen on 127.0.0.1:%d: %s\n", port, error->message);
    return 1;
  }
  // With port 0 the kernel picks the port; remember it so that /__control/down comes back on it.
  GSList* uris = soup_server_get_uris(server);
  state.port = uris ? static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  std::printf("%u\n", state.port);
  std::fflush(stdout);

  g_unix_signal_add(SIGTERM, onQuitSignal, loop);
  g_unix_signal_add(SIGINT, onQuitSignal, loop);
  g_main_loop_run(loop);
  soup_server_disconnect(server);
  return 0;
}
