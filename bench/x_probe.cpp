// SPDX-License-Identifier: GPL-3.0-or-later
// What the bench needs of the X display that no Debian tool does without a window manager.
//
//   x-probe first-paint RRGGBB INTERVAL_MS TIMEOUT_S
//
// watches for the first frame of a new window that shows the page: the bench page's header colour
// in a band at least kMinimumRun pixels tall. Every interval it reads a few one-pixel-wide
// columns of every window that is mapped and was not there when the probe started. It prints
// "ready" once it knows the windows already there, then, when the colour shows, the
// CLOCK_MONOTONIC time in seconds (Python's time.monotonic()) at which the frame was read, or
// "none" after the time-out.
//
//   x-probe close PID
//
// asks every mapped window of process PID (_NET_WM_PID) to close, as a window manager does for
// its close button (a WM_DELETE_WINDOW message), and prints how many it asked.
//
//   x-probe move PID X Y
//
// moves every mapped window of process PID to X, Y, and prints how many it moved: out of the way
// of the next window, which both programs place where the first one was.
//
// Built by bench/app_window.py.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string_view>
#include <vector>

namespace {

constexpr int kTolerance = 3;
constexpr int kMinimumRun = 12;
constexpr int kColumns[] = {40, 160, 320, 520, 760, 1000, 1240};

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int ignoreErrors(Display*, XErrorEvent*) {
  // A window can go between listing it and reading it.
  return 0;
}

std::vector<Window> topLevels(Display* display) {
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> windows;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    windows.assign(children, children + count);
    XFree(children);
  }
  return windows;
}

bool close(unsigned long pixel, int red, int green, int blue) {
  int r = static_cast<int>((pixel >> 16) & 0xff), g = static_cast<int>((pixel >> 8) & 0xff),
      b = static_cast<int>(pixel & 0xff);
  return std::abs(r - red) <= kTolerance && std::abs(g - green) <= kTolerance &&
         std::abs(b - blue) <= kTolerance;
}

bool showsColour(Display* display, Window window, int red, int green, int blue) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  if (attributes.map_state != IsViewable || attributes.width < 200 || attributes.height < 200)
    return false;
  for (int x : kColumns) {
    if (x >= attributes.width) break;
    XImage* column = XGetImage(display, window, x, 0, 1, attributes.height, AllPlanes, ZPixmap);
    if (!column) continue;
    int run = 0;
    bool found = false;
    for (int y = 0; y < attributes.height && !found; ++y) {
      run = close(XGetPixel(column, 0, y), red, green, blue) ? run + 1 : 0;
      found = run >= kMinimumRun;
    }
    XDestroyImage(column);
    if (found) return true;
  }
  return false;
}

long windowPid(Display* display, Window window) {
  Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (format == 32 && count == 1)
      pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

std::vector<Window> windowsOf(Display* display, long pid) {
  std::vector<Window> windows;
  for (Window window : topLevels(display)) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        windowPid(display, window) == pid)
      windows.push_back(window);
  }
  return windows;
}

int moveWindows(Display* display, long pid, int x, int y) {
  std::vector<Window> windows = windowsOf(display, pid);
  for (Window window : windows) XMoveWindow(display, window, x, y);
  XSync(display, False);
  std::printf("%zu\n", windows.size());
  return 0;
}

int closeWindows(Display* display, long pid) {
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  int asked = 0;
  for (Window window : windowsOf(display, pid)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    ++asked;
  }
  XSync(display, False);
  std::printf("%d\n", asked);
  return 0;
}

int firstPaint(Display* display, int argc, char** argv) {
  if (argc != 5) return 2;
  unsigned long colour = std::strtoul(argv[2], nullptr, 16);
  int red = static_cast<int>((colour >> 16) & 0xff), green = static_cast<int>((colour >> 8) & 0xff),
      blue = static_cast<int>(colour & 0xff);
  long interval = std::strtol(argv[3], nullptr, 10);
  double timeout = std::strtod(argv[4], nullptr);
  std::vector<Window> before = topLevels(display);
  std::set<Window> known(before.begin(), before.end());
  std::printf("ready\n");
  std::fflush(stdout);
  double deadline = monotonicSeconds() + timeout;
  while (monotonicSeconds() < deadline) {
    for (Window window : topLevels(display)) {
      if (known.count(window)) continue;
      if (showsColour(display, window, red, green, blue)) {
        std::printf("%.6f\n", monotonicSeconds());
        return 0;
      }
    }
    timespec pause{interval / 1000, (interval % 1000) * 1000000};
    nanosleep(&pause, nullptr);
  }
  std::printf("none\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x-probe: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignoreErrors);
  std::string_view mode = argc > 1 ? argv[1] : "";
  int status = 2;
  if (mode == "first-paint") status = firstPaint(display, argc, argv);
  if (mode == "close" && argc == 3)
    status = closeWindows(display, std::strtol(argv[2], nullptr, 10));
  if (mode == "move" && argc == 5)
    status = moveWindows(display, std::strtol(argv[2], nullptr, 10),
                         static_cast<int>(std::strtol(argv[3], nullptr, 10)),
                         static_cast<int>(std::strtol(argv[4], nullptr, 10)));
  if (status == 2)
    std::fprintf(stderr,
                 "usage: %s first-paint RRGGBB INTERVAL_MS TIMEOUT_S | close PID | move PID X Y\n",
                 argv[0]);
  XCloseDisplay(display);
  return status;
}
