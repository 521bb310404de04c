#pragma once

// The toolbar's items as data: Back and New Message at the start, Reload at the far end.

#include <optional>
#include <string_view>
#include <vector>

namespace tarnu {

inline constexpr std::string_view kFlexibleSpace = "flexible-space";

enum class ToolbarTarget { Controller, Delegate };

struct ToolbarItem {
  std::string_view identifier;
  std::string_view label;
  std::string_view toolTip;
  std::string_view symbolName;  // the design's symbol image
  std::string_view iconName;    // its counterpart in the icon theme
  std::string_view accessibilityDescription;
  std::string_view action;
  ToolbarTarget target;
};

// The items in order; the default and the allowed set are the same.
const std::vector<std::string_view>& toolbarItemIdentifiers();

// The item for an identifier, or nothing for any other identifier.
std::optional<ToolbarItem> toolbarItem(std::string_view identifier);

}  // namespace tarnu
