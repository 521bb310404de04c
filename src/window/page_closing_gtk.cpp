// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/page_closing_gtk.h"

#include <string>

#include "bridge/protocol.h"
#include "support/gobject_ptr.h"
#include "support/modal_gtk.h"

namespace tarnu {

namespace {
// How long a page that shows no question of its own has to answer.
constexpr unsigned kAnswerMilliseconds = 3000;
}  // namespace

PageClosing::PageClosing(WebKitWebView* web, PageDialogs& dialogs,
                         std::function<GtkWindow*()> window, std::function<void()> pageClosed)
    : web_(web), dialogs_(dialogs), window_(std::move(window)), pageClosed_(std::move(pageClosed)) {
  connections_.connect<&PageClosing::onClose>(web, "close", this);
  // A page that asked and was told to stay keeps its window; one told to leave closes with
  // "close".
  dialogs_.onBeforeUnloadAnswered([this](bool leave) {
    if (answer_ && !leave) finish(false);
  });
}

PageClosing::~PageClosing() {
  connections_.disconnectAll();
  dialogs_.onBeforeUnloadAnswered(nullptr);
}

void PageClosing::ask(std::function<void(bool)> answer) {
  if (answer_) finish(false);
  // A page that stopped answering cannot ask, nor can one that waits for the user to answer a
  // dialog of its own, which then goes with the window.
  if (!webkit_web_view_get_is_web_process_responsive(web_) || dialogs_.anyOpen()) {
    answer(true);
    return;
  }
  answer_ = std::move(answer);
  questionsBefore_ = dialogs_.beforeUnloadQuestions();
  noAnswer_.start(kAnswerMilliseconds, [this] { onNoAnswer(); });
  // The engine runs the page's beforeunload handler, which may ask; the page then closes, as far
  // as it is concerned, with "close", or stays.
  webkit_web_view_try_close(web_);
}

void PageClosing::onNoAnswer() {
  if (!answer_) return;
  // The page's own question waits for the user, however long it takes.
  if (dialogs_.beforeUnloadQuestions() != questionsBefore_) {
    noAnswer_.start(kAnswerMilliseconds, [this] { onNoAnswer(); });
    return;
  }
  finish(true);
}

void PageClosing::onClose() {
  if (!answer_) {
    pageClosed_();
    return;
  }
  // A page that asked its own question was answered "Leave Page": it is not asked twice.
  if (dialogs_.beforeUnloadQuestions() != questionsBefore_) {
    finish(true);
    return;
  }
  checkEdits();
}

void PageClosing::checkEdits() {
  // The question is put in the page's own world, where the page's frames can be reached.
  std::string query(kHasEditsQuery);
  GAsyncReadyCallback callback;
  gpointer data;
  asyncReady(
      [alive = std::weak_ptr<bool>(alive_), this](GObject* source, GAsyncResult* result) {
        auto value = GObjectPtr<JSCValue>::adopt(
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
        if (!alive.lock() || !answer_) return;
        bool edited =
            value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
        if (edited) {
          askAboutEdits();
        } else {
          finish(true);
        }
      },
      &callback, &data);
  webkit_web_view_evaluate_javascript(web_, query.c_str(), static_cast<gssize>(query.size()),
                                      nullptr, nullptr, nullptr, callback, data);
}

void PageClosing::askAboutEdits() {
  // The question is the user's to answer now, however long it takes.
  noAnswer_.stop();
  tarnu::ask(window_(), _(kDiscardQuestion), _(kDiscardExplanation),
             {{_(kDiscardLabel), GTK_RESPONSE_REJECT}, {_(kKeepEditingLabel), GTK_RESPONSE_CANCEL}},
             [alive = std::weak_ptr<bool>(alive_), this](int response) {
               if (alive.lock()) finish(response == GTK_RESPONSE_REJECT);
             });
}

void PageClosing::finish(bool mayGo) {
  noAnswer_.stop();
  std::function<void(bool)> answer = std::move(answer_);
  answer_ = nullptr;
  if (answer) answer(mayGo);
}

}  // namespace tarnu
