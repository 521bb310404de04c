// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted test run, started with "--run-test SCRIPT OUTPUT": it owns the script and the output
// path, puts the script into the first window's page once, writes the result and quits, takes the
// window pictures, and places downloads beside the output file.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>
#include <string>

namespace tarnu {

class TestRun {
 public:
  // `script` is nothing when the script file could not be read.
  TestRun(GApplication* application, std::optional<std::string> script, std::string output);

  // After a finished page load of the first window: the report function and the script go into
  // the page, the first time only. A script that could not be read is never run.
  void firstWindowLoaded(WebKitWebView* web);
  // The result, exactly as the page posted it: written to the output file, and the program quits
  // a moment later.
  void finish(const std::string& text);
  // Writes a picture of `window` beside the output file once the page's image arrives.
  void snapshot(GtkWindow* window, WebKitWebView* web, const std::string& name);
  // Saves a download beside the output file without a question, replacing an earlier file of
  // the name.
  void placeDownload(WebKitDownload* download, const std::string& suggested);

 private:
  GApplication* application_;
  std::optional<std::string> script_;
  std::string output_;
  bool started_ = false;
};

// A line a page logged, on standard error, without waiting for its reader: a line that cannot
// be written whole without waiting is dropped.
void writeLogLine(const std::string& line);

}  // namespace tarnu
