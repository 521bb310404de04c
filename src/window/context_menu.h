// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The engine's context menu, adapted to the rules of a mail window: a link's items do what a click
// on the link does (a page on the server opens here, another site in the browser, a mail link in
// the compose screen), items that could not do anything are left out, developer items never show,
// and the page itself can be opened in the browser.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnu {

// The engine's items that the rules look at; every other item stays as the engine made it.
enum class ContextItem {
  OpenLink,
  OpenLinkInNewWindow,
  DownloadLink,
  CopyLink,
  InspectElement,
  Other,
};

enum class ItemChange {
  Keep,
  Remove,
  Retitle,        // the engine's own item, titled `title`
  OpenElsewhere,  // an item titled `title` that hands `target`, a URL, to the default handler
  Compose,        // an item titled `title` that loads `target`, a compose route, in the window
};

struct ItemDecision {
  ItemChange change = ItemChange::Keep;
  std::string title;
  std::string target;
  bool operator==(const ItemDecision&) const = default;
};

inline constexpr std::string_view kComposeMessageTitle = "Compose Message";
inline constexpr std::string_view kCopyLinkTitle = "Copy Link Address";
inline constexpr std::string_view kOpenInBrowserTitle = "Open in Browser";

// What becomes of `item` in the menu of a page on `server`, for the link `link` under the pointer
// (nothing when there is none).
ItemDecision decideContextItem(ContextItem item, const std::optional<std::string>& link,
                               std::string_view server);

// Whether the menu offers "Open in Browser" for the page at `pageUrl`: only for a page that the
// browser can open.
bool offersOpenInBrowser(const std::optional<std::string>& pageUrl);

// The context menu asked for from the keyboard (Shift+F10, the Menu key). The engine opens its
// menu only for a mouse button, so the window shows a menu of its own, built by the same rules,
// for the element that has the keyboard focus: its link, its text editing, the selection, and
// the page.

// A rectangle of the page, in its CSS pixels from the top left corner of what is in view, or of
// the web view, in its own pixels.
struct PageRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PageRect&) const = default;
};

// What the page says of its focused element.
struct FocusedElement {
  // The page's own handler took the contextmenu event that stands for the request, as a web
  // client with a menu of its own does: the window shows none.
  bool takenByPage = false;
  // Where the element is; nothing when no element has the focus.
  std::optional<PageRect> bounds;
  // The absolute address of the link the element is or is in.
  std::optional<std::string> link;
  bool editable = false;
  // Whether the page has selected text.
  bool selection = false;
  bool operator==(const FocusedElement&) const = default;
};

// Run in the page when the menu is asked for: it sends the page a contextmenu event at the
// focused element, or at the middle of the page when none has the focus, and answers, as JSON
// text, what FocusedElement holds.
inline constexpr std::string_view kFocusedElementScript = R"JS((() => {
  const active = document.activeElement;
  const focused = active && active !== document.body && active !== document.documentElement
      ? active : null;
  const box = focused ? focused.getBoundingClientRect() : null;
  const clientX = box ? box.left + box.width / 2 : innerWidth / 2;
  const clientY = box ? box.top + box.height / 2 : innerHeight / 2;
  const target = focused || document.body || document.documentElement;
  const event = new MouseEvent('contextmenu', {bubbles: true, cancelable: true, composed: true,
                                               button: 2, buttons: 2, clientX, clientY});
  const taken = target ? !target.dispatchEvent(event) : false;
  const link = focused && focused.closest ? focused.closest('a[href], area[href]') : null;
  const notText = ['button', 'submit', 'reset', 'checkbox', 'radio', 'file', 'image', 'color',
                   'range', 'hidden'];
  const editable = !!focused && !focused.disabled && !focused.readOnly &&
      (focused.isContentEditable || focused instanceof HTMLTextAreaElement ||
       (focused instanceof HTMLInputElement && !notText.includes(focused.type)));
  return JSON.stringify({taken, link: link ? link.href : null, editable,
                         bounds: box ? [box.left, box.top, box.width, box.height] : null,
                         selection: String(getSelection() || '').length > 0});
})())JS";

// Reads the script's answer. Nothing for text that is not one JSON object; a field of the wrong
// type, or bounds that are not four finite numbers with no negative size, count as absent.
std::optional<FocusedElement> parseFocusedElement(std::string_view json);

// Where the menu points in a web view of `viewWidth` by `viewHeight` pixels showing the page at
// `zoom`: the part of the element that is in view, or the middle of the view when there is no
// element or none of it is in view.
PageRect menuAnchor(const std::optional<PageRect>& bounds, double zoom, double viewWidth,
                    double viewHeight);

inline constexpr std::string_view kKeyboardMenuActions = "context";
inline constexpr std::string_view kOpenHereAction = "open-here";
inline constexpr std::string_view kOpenElsewhereAction = "open-elsewhere";
inline constexpr std::string_view kComposeAction = "compose";
inline constexpr std::string_view kCopyLinkAction = "copy-link";

struct MenuEntry {
  std::string title;
  // The action it runs: "app." or "win." and a command's, or kKeyboardMenuActions, ".", and one
  // of the actions above, which take `target` (a URL or a compose route).
  std::string action;
  std::optional<std::string> target;
  bool operator==(const MenuEntry&) const = default;
};

// The menu in sections, for the focused element of the page at `pageUrl` on `server`: the
// link's items as the engine's menu has them after its rules, then Cut, Copy, Paste and Select
// All in a text field (Copy alone over selected text), then Back and Reload, and Open in Browser.
std::vector<std::vector<MenuEntry>> keyboardContextMenu(const FocusedElement& focused,
                                                        const std::optional<std::string>& pageUrl,
                                                        std::string_view server);

}  // namespace tarnu
