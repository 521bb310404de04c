#include "window/toolbar_table.h"

namespace tarnu {

namespace {
constexpr ToolbarItem kItems[] = {
    {"back", "Back", "Back (\u2318[)", "chevron.backward", "go-previous-symbolic", "Back", "goBack",
     ToolbarTarget::Controller},
    {"compose", "New Message", "New message (\u2318N)", "square.and.pencil",
     "document-edit-symbolic", "New message", "compose", ToolbarTarget::Delegate},
    {"reload", "Reload", "Reload (\u2318R)", "arrow.clockwise", "view-refresh-symbolic", "Reload",
     "reload", ToolbarTarget::Controller},
};
}  // namespace

const std::vector<std::string_view>& toolbarItemIdentifiers() {
  static const std::vector<std::string_view> identifiers = {"back", "compose", kFlexibleSpace,
                                                            "reload"};
  return identifiers;
}

std::optional<ToolbarItem> toolbarItem(std::string_view identifier) {
  for (const ToolbarItem& item : kItems)
    if (item.identifier == identifier) return item;
  return std::nullopt;
}

}  // namespace tarnu
