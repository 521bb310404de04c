// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one application delegate: the application's lifecycle and the wiring of the program's
// rooms. At start-up it builds the engine shell, the window registry and the application's
// commands; it answers activation, the command line and the desktop's requests to open URLs, and
// takes everything down at shutdown.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_shell_gtk.h"
#include "harness/test_run_gtk.h"
#include "main/accounts_gtk.h"
#include "main/app_commands_gtk.h"
#include "main/appearance_gtk.h"
#include "main/background_gtk.h"
#include "main/command_line.h"
#include "main/window_registry_gtk.h"
#include "support/signals.h"

namespace tarnu {

class AppDelegate {
 public:
  // `account` is the account this instance shows, nothing for the default one.
  AppDelegate(GtkApplication* application, std::vector<std::string> arguments,
              std::string webProcessExtensions, std::string icons, std::optional<Account> account);
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Connects the application's signals; called once, before the application runs.
  void attach();

 private:
  // Application signals.
  int onHandleLocalOptions(GVariantDict* options);
  void onStartup();
  int onCommandLine(GApplicationCommandLine* commandLine);
  void onActivate();
  void onOpen(GFile** files, int count, const char* hint);
  void onShutdown();

  // URLs handed over on the command line or by the desktop: mailto: ones open the compose screen
  // in the first window, pages of the server open in a new window, other sites go to the browser.
  // Returns whether anything was refused.
  bool handOver(const std::vector<std::string>& urls,
                const std::function<void(const std::string&)>& tellRefusal);
  void openHandedOver(const HandOver& plan);
  // The desktop entry's New Message: the empty mail link handed over.
  void composeFromDesktop();
  // Started at login: the main window is built and loads its page, shown only later.
  void startOutOfSight();

  GtkApplication* application_;
  std::vector<std::string> arguments_;
  std::string webProcessExtensions_;
  std::string icons_;
  std::optional<Account> account_;
  std::unique_ptr<TestRun> testRun_;
  std::unique_ptr<Accounts> accounts_;
  std::unique_ptr<EngineShell> engine_;
  std::unique_ptr<WindowAppearance> appearance_;
  std::unique_ptr<WindowRegistry> windows_;
  std::unique_ptr<BackgroundRunning> backgroundRunning_;
  std::unique_ptr<AppCommands> commands_;
  bool launched_ = false;
  // Set once the user chose to remove this instance's account: its files go at shutdown.
  bool removingAccount_ = false;
  SignalConnections connections_;
};

}  // namespace tarnu
