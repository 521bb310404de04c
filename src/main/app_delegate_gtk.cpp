// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/app_delegate_gtk.h"

#include <algorithm>

#include "main/background.h"
#include "main/commands_gtk.h"
#include "main/launch.h"
#include "navigation/navigation_gtk.h"
#include "navigation/policy.h"
#include "support/glib_memory.h"
#include "support/i18n.h"
#include "support/launch_constants.h"
#include "support/startup_trace.h"
#include "support/text.h"
#include "window/command_actions_gtk.h"

namespace tarnu {

namespace {

gboolean refuseJoinedTestPaths(const char*, const char*, gpointer, GError** error) {
  g_set_error(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, "%s", _(kTestOptionJoinedPaths));
  return FALSE;
}

}  // namespace

AppDelegate::AppDelegate(GtkApplication* application, std::vector<std::string> arguments,
                         std::string webProcessExtensions, std::string icons,
                         std::optional<Account> account)
    : application_(application),
      arguments_(std::move(arguments)),
      webProcessExtensions_(std::move(webProcessExtensions)),
      icons_(std::move(icons)),
      account_(std::move(account)) {}

AppDelegate::~AppDelegate() {
  connections_.disconnectAll();
}

void AppDelegate::attach() {
  static const GOptionEntry kOptions[] = {
      {kVersionOption, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, kVersionOptionHelp,
       nullptr},
      {kBackgroundOption, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, kBackgroundOptionHelp,
       nullptr},
      // Read before the application is made, since the account decides its id; named here for
      // --help and so that GApplication takes it.
      {kAccountOption, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING, nullptr, kAccountOptionHelp,
       kAccountOptionArgument},
      {},
  };
  // GApplication parses the options in the process that was started, before it looks for a
  // running instance: --help, --version and an unknown option are answered there and never reach
  // it. The scripted test mode is read from the whole argument list instead, and nothing from its
  // option on reaches the parser: its entry here describes it, in a group of its own that
  // --help-test and --help-all show and the ordinary --help leaves out, and refuses the one form
  // that does reach the parser, "--run-test=…".
  static const GOptionEntry kTestOptions[] = {
      {kTestOptionName, 0, G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,
       reinterpret_cast<gpointer>(refuseJoinedTestPaths), kTestOptionHelp, nullptr},
      {},
  };
  // GOption translates the options' help texts with a group's translation domain: GApplication's
  // group of the main options takes the default domain, which main() sets to the program's, and
  // the test group is given the program's domain here. The summary, the parameter string and a
  // group's heading it writes as they are, so they are given translated.
  GApplication* application = G_APPLICATION(application_);
  g_application_add_main_option_entries(application, kOptions);
  GOptionGroup* testGroup = g_option_group_new(kTestGroupName, _(kTestGroupDescription),
                                               kTestGroupHelp, nullptr, nullptr);
  g_option_group_set_translation_domain(testGroup, GETTEXT_PACKAGE);
  g_option_group_add_entries(testGroup, kTestOptions);
  g_application_add_option_group(application, testGroup);
  g_application_set_option_context_parameter_string(application, _(kCommandLineParameters));
  g_application_set_option_context_summary(application, _(kCommandLineSummary));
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
  // A test mode without its paths would start an ordinary window, which is not what was asked.
  if (std::optional<std::string> missing = missingTestArguments(arguments_)) {
    g_printerr("%s\n", missing->c_str());
    return 1;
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

  EngineFolders folders =
      EngineFolders::standard(launchConstants().defaultServer, webProcessExtensions_);
  if (account_) {
    AccountPaths paths = accountPaths(g_get_user_config_dir(), g_get_user_data_dir(),
                                      g_get_user_cache_dir(), account_->id);
    folders.settingsFile = paths.settingsFile;
    folders.data = paths.data;
    folders.cache = paths.cache;
  }
  engine_ = std::make_unique<EngineShell>(
      G_APPLICATION(application_), std::move(folders), testRun_.get(),
      [this](const std::optional<std::string>& link) { windows_->notificationClicked(link); });
  appearance_ =
      std::make_unique<WindowAppearance>(G_APPLICATION(application_), engine_->settings());
  // A new account puts the account's name into the titles of this one's windows too.
  accounts_ = std::make_unique<Accounts>(application_, account_, [this] {
    for (const std::shared_ptr<MailWindowController>& controller : windows_->windows())
      controller->updateChrome();
  });
  windows_ = std::make_unique<WindowRegistry>(
      application_, *engine_, [this] { commands_->showSettings(); },
      [this] { return accounts_->windowLabel(engine_->settings().host()); });
  std::optional<std::string> accountId;
  if (account_) accountId = account_->id;
  backgroundRunning_ = std::make_unique<BackgroundRunning>(G_APPLICATION(application_),
                                                           engine_->settings(), accountId);
  backgroundRunning_->announce();
  commands_ = std::make_unique<AppCommands>(application_, *engine_, *windows_, *backgroundRunning_,
                                            *accounts_, [this] {
                                              removingAccount_ = true;
                                              g_application_quit(G_APPLICATION(application_));
                                            });
  commands_->install();
  accounts_->install(installMenuBarAndShortcuts(application_));
  // The desktop entry's New Message, which is no menu command.
  GActionEntry newMessage{};
  newMessage.name = kNewMessageAction;
  newMessage.activate = runs<&AppDelegate::composeFromDesktop>();
  g_action_map_add_action_entries(G_ACTION_MAP(application_), &newMessage, 1, this);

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
    g_application_quit(G_APPLICATION(application_));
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
  for (const std::string& url : plan.mailLinks) windows_->composeInFirstWindow(url);
  for (const std::string& url : plan.otherSites) openElsewhere(url);
}

void AppDelegate::composeFromDesktop() {
  handOver({kNewMessageLink}, [](const std::string& line) { g_printerr("%s\n", line.c_str()); });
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
  appearance_.reset();
  engine_.reset();
  if (removingAccount_) accounts_->removeFiles();
  accounts_.reset();
}

}  // namespace tarnu
