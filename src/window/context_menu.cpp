// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/context_menu.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "navigation/policy.h"
#include "support/url_text.h"
#include "window/command_table.h"

namespace tarnu {

namespace {

constexpr std::string_view kOpenLinkTitle = "Open Link";
constexpr std::string_view kOpenLinkInNewWindowTitle = "Open Link in New Window";
// The schemes whose links the engine can fetch and save as a download.
constexpr std::string_view kDownloadableSchemes[] = {"http", "https", "blob", "data"};

bool downloadable(const std::string& url) {
  std::string scheme = schemeOf(url).value_or("");
  for (char& c : scheme) c = g_ascii_tolower(c);
  return std::find(std::begin(kDownloadableSchemes), std::end(kDownloadableSchemes), scheme) !=
         std::end(kDownloadableSchemes);
}

}  // namespace

ItemDecision decideContextItem(ContextItem item, const std::optional<std::string>& link,
                               std::string_view server) {
  if (item == ContextItem::InspectElement) return {ItemChange::Remove};
  // The desktop's browsers call it so; the engine's own title says "Location".
  if (item == ContextItem::CopyLink) return {ItemChange::Retitle, std::string(kCopyLinkTitle)};
  if (item == ContextItem::Other || !link) return {};

  // Opening the link follows the rule of a click on it; the new-window item follows the rule of
  // a page's request for a new window.
  NavigationDecision click = decideNavigationAction(link, false, server);
  bool mailLink = click.effect == PolicyEffect::OpenMailLink;
  switch (item) {
    case ContextItem::OpenLink:
      if (mailLink) return {ItemChange::Compose, std::string(kComposeMessageTitle), click.target};
      if (click.effect == PolicyEffect::OpenElsewhere)
        return {ItemChange::OpenElsewhere, std::string(kOpenLinkTitle), click.target};
      if (click.decision == PolicyDecision::Cancel && click.effect == PolicyEffect::None)
        return {ItemChange::Remove};
      return {};
    case ContextItem::OpenLinkInNewWindow:
      if (mailLink) return {ItemChange::Remove};
      switch (decidePopup(link, server)) {
        case PopupDecision::OpenWindow:
          return {};
        case PopupDecision::OpenElsewhere:
          return {ItemChange::OpenElsewhere, std::string(kOpenLinkInNewWindowTitle), *link};
        case PopupDecision::None:
          return {ItemChange::Remove};
      }
      return {ItemChange::Remove};
    case ContextItem::DownloadLink:
      return mailLink || !downloadable(*link) ? ItemDecision{ItemChange::Remove} : ItemDecision{};
    default:
      return {};
  }
}

bool offersOpenInBrowser(const std::optional<std::string>& pageUrl) {
  return pageUrl && mayOpenElsewhere(*pageUrl);
}

namespace {

std::optional<PageRect> pageRect(const nlohmann::json& value) {
  if (!value.is_array() || value.size() != 4) return std::nullopt;
  double numbers[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!value[i].is_number()) return std::nullopt;
    numbers[i] = value[i].get<double>();
    if (!std::isfinite(numbers[i])) return std::nullopt;
  }
  if (numbers[2] < 0 || numbers[3] < 0) return std::nullopt;
  return PageRect{numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool flag(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

MenuEntry commandEntry(Command command) {
  return {std::string(commandName(command)), qualifiedActionName(commandRow(command)), {}};
}

std::string keyboardMenuAction(std::string_view action) {
  return std::string(kKeyboardMenuActions) + "." + std::string(action);
}

}  // namespace

std::optional<FocusedElement> parseFocusedElement(std::string_view json) {
  // The parser takes a NUL byte for the end of its input; the script's answer never holds one.
  if (json.find('\0') != std::string_view::npos) return std::nullopt;
  nlohmann::json object = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  FocusedElement focused;
  focused.takenByPage = flag(object, "taken");
  focused.editable = flag(object, "editable");
  focused.selection = flag(object, "selection");
  if (auto bounds = object.find("bounds"); bounds != object.end())
    focused.bounds = pageRect(*bounds);
  if (auto link = object.find("link"); link != object.end() && link->is_string()) {
    std::string text = link->get<std::string>();
    if (!text.empty()) focused.link = text;
  }
  return focused;
}

PageRect menuAnchor(const std::optional<PageRect>& bounds, double zoom, double viewWidth,
                    double viewHeight) {
  PageRect middle{viewWidth / 2, viewHeight / 2, 1, 1};
  if (!bounds || !std::isfinite(zoom) || zoom <= 0) return middle;
  double left = std::max(0.0, bounds->x * zoom);
  double top = std::max(0.0, bounds->y * zoom);
  double right = std::min(viewWidth, (bounds->x + bounds->width) * zoom);
  double bottom = std::min(viewHeight, (bounds->y + bounds->height) * zoom);
  if (!(right > left) || !(bottom > top)) return middle;
  return {left, top, right - left, bottom - top};
}

std::vector<std::vector<MenuEntry>> keyboardContextMenu(const FocusedElement& focused,
                                                        const std::optional<std::string>& pageUrl,
                                                        std::string_view server) {
  std::vector<std::vector<MenuEntry>> sections;
  if (focused.link) {
    std::vector<MenuEntry> link;
    ItemDecision open = decideContextItem(ContextItem::OpenLink, focused.link, server);
    switch (open.change) {
      case ItemChange::Keep:
        link.push_back(
            {std::string(kOpenLinkTitle), keyboardMenuAction(kOpenHereAction), *focused.link});
        break;
      case ItemChange::OpenElsewhere:
        link.push_back({open.title, keyboardMenuAction(kOpenElsewhereAction), open.target});
        break;
      case ItemChange::Compose:
        link.push_back({open.title, keyboardMenuAction(kComposeAction), open.target});
        break;
      case ItemChange::Remove:
      case ItemChange::Retitle:
        break;
    }
    ItemDecision copy = decideContextItem(ContextItem::CopyLink, focused.link, server);
    link.push_back({copy.title, keyboardMenuAction(kCopyLinkAction), *focused.link});
    sections.push_back(std::move(link));
  }
  if (focused.editable) {
    sections.push_back({commandEntry(Command::Cut), commandEntry(Command::Copy),
                        commandEntry(Command::Paste), commandEntry(Command::SelectAll)});
  } else if (focused.selection) {
    sections.push_back({commandEntry(Command::Copy)});
  }
  sections.push_back({commandEntry(Command::Back), commandEntry(Command::Reload)});
  if (offersOpenInBrowser(pageUrl))
    sections.push_back({{std::string(kOpenInBrowserTitle),
                         qualifiedActionName(commandRow(Command::OpenInBrowser)),
                         {}}});
  return sections;
}

}  // namespace tarnu
