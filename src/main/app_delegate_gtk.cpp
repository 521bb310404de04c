// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/app_delegate_gtk.h"

#include <algorithm>

#include "main/background.h"
#include "main/commands_gtk.h"
#include "main/launch.h"
#include "navigation/navigation_gtk.h"
#include "navigation/policy.h"
#include "support/glib_memory.h"
#include "support/launch_constants.h"
#include "support/startup_trace.h"
#include "support/text.h"

namespace tarnu {

AppDelegate::AppDelegate(GtkApplication* application, std::vector<std::string> arguments,
                         std::string webProcessExtensions, std::string icons)
    : application_(application),
      arguments_(std::move(arguments)),
      webProcessExtensions_(std::move(webProcessExtensions)),
      icons_(std::move(icons)) {}

AppDelegate::~AppDelegate() {
  connections_.disconnectAll();
}

void AppDelegate::attach() {
  static const GOptionEntry kOptions[] = {
      {kVersionOption, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, kVersionOptionHelp,
       nullptr},
      {kBackgroundOption, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, kBackgroundOptionHelp,
       nullptr},
      {},
  };
  // GApplication parses the options in the process that was started, before it looks for a
  // running instance: --help, --version and an unknown option are answered there and never reach
  // it. The scripted test mode is read from the whole argument list instead, so it is described in
  // the help text rather than parsed.
  GApplication* application = G_APPLICATION(application_);
  g_application_add_main_option_entries(application, kOptions);
  g_application_set_option_context_parameter_string(application, kCommandLineParameters);
  g_application_set_option_context_summary(application, kCommandLineSummary);
  g_application_set_option_context_description(application, kCommandLineDescription);
  connections_.connect<&AppDelegate::onHandleLocalOptions>(application_, "handle-local-options",
                                                           this);
  connections_.connect<&AppDelegate::onCommandLine>(application_, "command-line", this);
  connections_.connect<&AppDelegate::onStartup>(application_, "startup", this);
  connections_.connect<&AppDelegate::onActivate>(application_, "activate", this);
  connections_.connect<&AppDelegate::onOpen>(application_, "open", this);
  connections_.connect<&AppDelegate::onShutdown>(application_, "shutdown", this);
}

int AppDelegate::onHandleLocalOptions(GVariantDict* options) {
  if (g_variant_dict_contains(options, kVersionOption)) {
    g_print("%s\n", versionLine(TARNU_VERSION).c_str());
    return 0;
  }
  return -1;  // go on: start, or hand the arguments to the running instance
}

void AppDelegate::onStartup() {
  traceStartup("startup");
  // GTK has read its flags by now (main sets them without a GPU).
  if (!launchConstants().gpuRenderNode && g_strcmp0(g_getenv("GDK_DEBUG"), kGtkWithoutGl) == 0)
    g_unsetenv("GDK_DEBUG");
  if (std::optional<TestArguments> test = findTestArguments(arguments_)) {
    testRun_ = std::make_unique<TestRun>(G_APPLICATION(application_),
                                         readUtf8File(test->scriptPath), test->outputPath);
  }

  // The program's own icons, also from the build tree or a prefix the desktop does not search.
  if (GdkDisplay* display = gdk_display_get_default())
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), icons_.c_str());
  gtk_window_set_default_icon_name(std::string(kApplicationId).c_str());

  engine_ = std::make_unique<EngineShell>(
      G_APPLICATION(application_),
      EngineFolders::standard(launchConstants().defaultServer, webProcessExtensions_),
      testRun_.get(),
      [this](const std::optional<std::string>& link) { windows_->notificationClicked(link); });
  windows_ = std::make_unique<WindowRegistry>(application_, *engine_,
                                              [this] { commands_->showSettings(); });
  backgroundRunning_ =
      std::make_unique<BackgroundRunning>(G_APPLICATION(application_), engine_->settings());
  backgroundRunning_->announce();
  commands_ = std::make_unique<AppCommands>(application_, *engine_, *windows_, *backgroundRunning_);
  commands_->install();
  installMenuBarAndShortcuts(application_);

  // Closing the last window leaves the program running, as a mail program on the desktop does.
  g_application_hold(G_APPLICATION(application_));
  traceStartup("startup-done");
}

void AppDelegate::onActivate() {
  traceStartup("activate");
  // A window opens at once; its page waits for the engine to be ready (MailWindowController).
  if (!launched_) {
    launched_ = true;
    windows_->openMainWindow();
    return;
  }
  // A later activation is the launcher clicked again or a second start.
  windows_->bringForward();
}

int AppDelegate::onCommandLine(GApplicationCommandLine* commandLine) {
  int count = 0;
  char** argv = g_application_command_line_get_arguments(commandLine, &count);
  std::vector<std::string> urls(argv + std::min(count, 1), argv + count);
  g_strfreev(argv);
  if (urls.empty()) {
    GVariantDict* options = g_application_command_line_get_options_dict(commandLine);
    if (g_variant_dict_contains(options, kBackgroundOption)) {
      engine_->whenReady([this] { startOutOfSight(); });
    } else {
      g_application_activate(G_APPLICATION(application_));
    }
    return 0;
  }
  // Refusals go to the terminal of the start that asked, which exits with the status returned.
  bool refused = handOver(urls, [commandLine](const std::string& line) {
    g_application_command_line_printerr(commandLine, "%s\n", line.c_str());
  });
  return refused ? 1 : 0;
}

void AppDelegate::onOpen(GFile** files, int count, const char*) {
  if (count <= 0) return;
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) urls.push_back(takeString(g_file_get_uri(files[i])));
  handOver(urls, [](const std::string& line) { g_printerr("%s\n", line.c_str()); });
}

bool AppDelegate::handOver(const std::vector<std::string>& urls,
                           const std::function<void(const std::string&)>& tellRefusal) {
  HandOver plan = planHandOver(urls, engine_->settings().server());
  for (const std::string& refusal : plan.refusals) tellRefusal(refusal);
  bool refused = !plan.refusals.empty();
  if (!launched_ && !engine_->hasWaitingWork() && !plan.anythingToOpen() && refused) {
    // Started for nothing but files it refuses: there is nothing to show, so it does not stay.
    commands_->quit();
    return refused;
  }
  // The refusals are answered at once; the windows wait until pages can be loaded.
  engine_->whenReady([this, plan] { openHandedOver(plan); });
  return refused;
}

void AppDelegate::openHandedOver(const HandOver& plan) {
  if (!launched_) {
    // Started to open a URL: the program comes up as it does at launch, then opens it; a page of
    // the server becomes the first window itself.
    launched_ = true;
    if (plan.serverPages.empty()) windows_->openMainWindow();
  }
  for (const std::string& url : plan.serverPages) windows_->openServerPage(url);
  for (const std::string& url : plan.mailLinks) windows_->loadInFirstWindow(mailLinkRoute(url));
  for (const std::string& url : plan.otherSites) openElsewhere(url);
}

void AppDelegate::startOutOfSight() {
  // A program already running stays as it is; one that would have no page running out of sight
  // comes up as at launch, so that it is never an invisible process.
  if (std::exchange(launched_, true)) return;
  if (!engine_->settings().background()) {
    windows_->openMainWindow();
    return;
  }
  windows_->openMainWindowOutOfSight();
}

void AppDelegate::onShutdown() {
  // Windows still open at quit are taken down with the application; their state was saved as it
  // changed.
  commands_.reset();
  if (windows_) windows_->closeAll();
  windows_.reset();
  backgroundRunning_.reset();
  engine_.reset();
}

}  // namespace tarnu
