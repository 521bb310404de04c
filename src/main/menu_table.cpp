#include "main/menu_table.h"

namespace tarnu {

namespace {

constexpr uint32_t kCmd = kCommandMask;
constexpr uint32_t kShiftCmd = kShiftMask | kCommandMask;
constexpr uint32_t kControlCmd = kControlMask | kCommandMask;
constexpr uint32_t kOptionCmd = kOptionMask | kCommandMask;
constexpr MenuTarget kNone = MenuTarget::None;
constexpr MenuTarget kDelegate = MenuTarget::Delegate;
const MenuItem kSeparator{};

// GDK's names of the keys in the table that are not letters or digits.
std::string_view keyName(std::string_view key) {
  if (key == ",") return "comma";
  if (key == "+") return "plus";
  if (key == "-") return "minus";
  if (key == "?") return "question";
  if (key == "=") return "equal";
  if (key == "[") return "bracketleft";
  return key;
}

}  // namespace

const std::vector<Menu>& mainMenu() {
  static const std::vector<Menu> menus = {
      {kApplicationMenuTitle,
       {
           {"About Tarnu Mail", "", kCmd, "orderFrontStandardAboutPanel:", kNone, "app.about"},
           kSeparator,
           {"Settings\u2026", ",", kCmd, "showSettings", kDelegate, "app.settings"},
           kSeparator,
           {"Hide Tarnu Mail", "h", kCmd, "hide:", kNone, "app.hide"},
           {"Hide Others", "h", kOptionCmd, "hideOtherApplications:", kNone, "app.hide-others"},
           {"Show All", "", kCmd, "unhideAllApplications:", kNone, "app.show-all"},
           kSeparator,
           {"Quit Tarnu Mail", "q", kCmd, "terminate:", kNone, "app.quit"},
       }},
      {"File",
       {
           {"New Message", "n", kCmd, "compose", kDelegate, "app.compose"},
           {"Close Window", "w", kCmd, "performClose:", kNone, "app.close-window"},
       }},
      {"Edit",
       {
           {"Undo", "z", kCmd, "undo:", kNone, "app.undo"},
           {"Redo", "z", kShiftCmd, "redo:", kNone, "app.redo"},
           kSeparator,
           {"Cut", "x", kCmd, "cut:", kNone, "app.cut"},
           {"Copy", "c", kCmd, "copy:", kNone, "app.copy"},
           {"Paste", "v", kCmd, "paste:", kNone, "app.paste"},
           {"Select All", "a", kCmd, "selectAll:", kNone, "app.select-all"},
       }},
      {"View",
       {
           {"Reload", "r", kCmd, "reload", kDelegate, "app.reload"},
           kSeparator,
           {"Actual Size", "0", kCmd, "zoomReset", kDelegate, "app.zoom-reset"},
           {"Zoom In", "+", kCmd, "zoomIn", kDelegate, "app.zoom-in"},
           {"Zoom Out", "-", kCmd, "zoomOut", kDelegate, "app.zoom-out"},
           kSeparator,
           {"Open in Browser", "o", kShiftCmd, "openInBrowser", kDelegate, "app.open-in-browser"},
           {"Enter Full Screen", "f", kControlCmd, "toggleFullScreen:", kNone, "app.full-screen"},
       }},
      {"Window",
       {
           {"Minimize", "m", kCmd, "performMiniaturize:", kNone, "app.minimize"},
           {"Zoom", "", kCmd, "performZoom:", kNone, "app.zoom-window"},
       }},
      {"Help",
       {
           {"Contact Tarnu Mail Support", "?", kCmd, "openHelp", kDelegate, "app.contact-support"},
       }},
  };
  return menus;
}

std::string acceleratorFor(std::string_view key, uint32_t mask) {
  if (key.empty()) return {};
  std::string accelerator;
  if (mask & kShiftMask) accelerator += "<Shift>";
  if (mask & kCommandMask) accelerator += "<Control>";
  if (mask & kOptionMask) accelerator += "<Alt>";
  if (mask & kControlMask) accelerator += "<Super>";
  accelerator += keyName(key);
  return accelerator;
}

std::vector<std::string> extraAccelerators(std::string_view gtkAction) {
  if (gtkAction == "app.full-screen") return {"F11"};
  if (gtkAction == "app.zoom-in") return {"<Control>equal"};
  return {};
}

}  // namespace tarnu
