// Tarnu Mail: a desktop window around one mail server's web client.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "main/app_delegate.h"
#include "main/install_layout.h"
#include "main/launch.h"
#include "navigation/offline_page.h"

int main(int argc, char** argv) {
  using namespace tarnu;
  std::vector<std::string> arguments(argv, argv + argc);

  InstallLayout layout = InstallLayout::find();
  BundleInfo info = parseBundleInfo(readUtf8File(layout.infoJson).value_or(""));
  setLaunchConstants(
      {defaultServerFrom(info), info.version.value_or(""), std::string(kOfflineTemplate)});

  auto application = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(std::string(kApplicationId).c_str(), G_APPLICATION_HANDLES_OPEN));
  auto delegate =
      std::make_shared<AppDelegate>(application.get(), arguments, layout.webProcessExtensions);
  delegate->attach();

  std::vector<std::string> forwarded = applicationArguments(arguments);
  std::vector<char*> forwardedArgv;
  for (std::string& argument : forwarded) forwardedArgv.push_back(argument.data());
  forwardedArgv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(application.get()),
                                 static_cast<int>(forwarded.size()), forwardedArgv.data());
  delegate.reset();
  return status;
}
