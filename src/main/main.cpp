// SPDX-License-Identifier: GPL-3.0-or-later
// Tarnu Mail: a desktop window around one mail server's web client.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "main/app_delegate_gtk.h"
#include "main/install_layout.h"
#include "main/launch.h"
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

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnu;
  traceStartup("main");
  std::vector<std::string> arguments(argv, argv + argc);
  bool gpuRenderNode = hasGpuRenderNode(std::string(kRenderNodeDirectory));
  preferSoftwareRendererWithoutGpu(gpuRenderNode);

  InstallLayout layout = InstallLayout::find();
  BundleInfo info = parseBundleInfo(readUtf8File(layout.infoJson).value_or(""));
  setLaunchConstants({defaultServerFrom(info), info.version.value_or(""), gpuRenderNode});

  // The command line reaches the running instance, which takes over its URLs and answers the
  // second start's terminal; the desktop's own requests (D-Bus activation) arrive as opens.
  auto application = GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(std::string(kApplicationId).c_str(),
                          static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                                         G_APPLICATION_HANDLES_COMMAND_LINE)));
  auto delegate = std::make_shared<AppDelegate>(application.get(), arguments,
                                                layout.webProcessExtensions, layout.icons);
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
