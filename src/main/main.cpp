// SPDX-License-Identifier: GPL-3.0-or-later
// Tarnu Mail: a desktop window around one mail server's web client.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <chrono>
#include <clocale>
#include <string>
#include <vector>

#include "harness/log_writer.h"
#include "main/accounts.h"
#include "main/app_delegate_gtk.h"
#include "main/install_layout.h"
#include "main/launch.h"
#include "support/i18n.h"
#include "support/startup_trace.h"
#include "support/text.h"

namespace {

// Without a GPU render node, GTK's GL renderer draws through a software GL stack: compiling its
// shaders for the first frame of the header bar and menu bar then holds up the main thread, and
// with it the first page load, by some 0.4 s, and the renderer takes twice the memory. GTK's cairo
// renderer draws the same window without that cost. A GSK_RENDERER the user set is left alone.
//
// With the cairo renderer GTK has no use for GL, yet its display still loads the software GL
// stack at start-up (EGL, then GLX) to choose its visuals: some 90 ms before the application
// starts, and 10 MiB that the window's process keeps. GTK's switch for that is a debug flag; the
// application takes it off again once GTK has read it (AppDelegate::onStartup), so that programs
// it starts do not inherit it. GDK_DEBUG flags the user set are left alone.
void preferSoftwareRendererWithoutGpu(bool gpuRenderNode) {
  if (gpuRenderNode) return;
  if (!g_getenv("GSK_RENDERER")) g_setenv("GSK_RENDERER", "cairo", FALSE);
  if (!g_getenv("GDK_DEBUG")) g_setenv("GDK_DEBUG", tarnu::kGtkWithoutGl, FALSE);
}

// The desktop's session manager ends a session (a logout, a shutdown) with SIGTERM, a terminal
// that goes away sends SIGHUP, and Ctrl+C in one SIGINT. Each ends the program as Quit does: the
// main loop stops, windows and web views are taken down, what the program keeps is written and
// the engine's processes end, and the exit status is 0. Nobody is asked anything, since the
// session is ending and nobody could answer. A second signal while the program ends changes
// nothing.
void quitOnEndingSignals(GApplication* application) {
  for (int ending : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        ending,
        +[](gpointer application) -> gboolean {
          g_application_quit(G_APPLICATION(application));
          return G_SOURCE_CONTINUE;
        },
        application);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnu;
  // What is said before GTK starts is said in the user's language and character set too.
  setlocale(LC_ALL, "");
  // GLib's own warnings, and those of GTK and the engine, never wait for standard error's reader
  // either.
  routeGLibLogThroughWriters();
  traceStartup("main");
  std::vector<std::string> arguments(argv, argv + argc);
  bool gpuRenderNode = hasGpuRenderNode(std::string(kRenderNodeDirectory));
  preferSoftwareRendererWithoutGpu(gpuRenderNode);

  InstallLayout layout = InstallLayout::find();
  bindtextdomain(GETTEXT_PACKAGE, layout.locale.c_str());
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  textdomain(GETTEXT_PACKAGE);
  BundleInfo info = parseBundleInfo(readUtf8File(layout.infoJson).value_or(""));
  setLaunchConstants({defaultServerFrom(info), info.version.value_or(""), gpuRenderNode});

  // Each account is an instance of its own, under an application id of its own: the account is
  // known before the application is made.
  std::optional<Account> account;
  if (std::optional<std::string> wanted = accountArgument(arguments)) {
    std::string problem;
    account = findAccount(*wanted, readAccounts(g_get_user_config_dir()), &problem);
    if (!account) {
      g_printerr("%s\n", problem.c_str());
      return 1;
    }
  }
  std::optional<std::string> accountId;
  if (account) accountId = account->id;

  // The command line reaches the running instance, which takes over its URLs and answers the
  // second start's terminal; the desktop's own requests (D-Bus activation) arrive as opens.
  auto application = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(applicationIdFor(accountId).c_str(),
                          static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                         G_APPLICATION_HANDLES_COMMAND_LINE)));
  auto delegate = std::make_shared<AppDelegate>(application.get(), arguments,
                                                layout.webProcessExtensions, layout.icons, account);
  delegate->attach();
  quitOnEndingSignals(G_APPLICATION(application.get()));

  std::vector<std::string> forwarded = applicationArguments(arguments);
  std::vector<char*> forwardedArgv;
  for (std::string& argument : forwarded) forwardedArgv.push_back(argument.data());
  forwardedArgv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(application.get()),
                                 static_cast<int>(forwarded.size()), forwardedArgv.data());
  delegate.reset();
  // Lines still waiting for a slow reader of standard error go out before the program ends, for
  // as long as the reader keeps taking them: a test run's log ends with its last line.
  using namespace std::chrono_literals;
  standardErrorWriter().flush(1s, 3s);
  return status;
}
