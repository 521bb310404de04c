// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/appearance.h"

#include "support/glib_memory.h"

namespace tarnu {

namespace {

// The value inside any number of variants: the portal's Read wraps every value once more, and a
// desktop may do the same in its signals.
GVariantPtr unwrapped(GVariant* value) {
  GVariantPtr inner(value ? g_variant_ref(value) : nullptr);
  for (int depth = 0;
       inner && depth < 8 && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT); ++depth)
    inner.reset(g_variant_get_variant(inner.get()));
  if (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) return nullptr;
  return inner;
}

// A number of the portal's enumerations: unsigned as documented, or signed as some desktops send.
std::optional<guint32> enumerationIn(GVariant* value) {
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(value);
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32) && g_variant_get_int32(value) >= 0)
    return static_cast<guint32>(g_variant_get_int32(value));
  return std::nullopt;
}

}  // namespace

ColorScheme DesktopStyle::scheme() const {
  return colorScheme.value_or(gnomeColorScheme.value_or(ColorScheme::NoPreference));
}

bool DesktopStyle::highContrast() const {
  return contrast.value_or(false) || gnomeHighContrast.value_or(false);
}

void takePortalSetting(DesktopStyle& style, std::string_view nameSpace, std::string_view key,
                       GVariant* value) {
  GVariantPtr inner = unwrapped(value);
  if (!inner) return;
  if (nameSpace == kAppearanceNamespace && key == "color-scheme") {
    std::optional<guint32> number = enumerationIn(inner.get());
    if (number == 0u) style.colorScheme = ColorScheme::NoPreference;
    if (number == 1u) style.colorScheme = ColorScheme::Dark;
    if (number == 2u) style.colorScheme = ColorScheme::Light;
  } else if (nameSpace == kAppearanceNamespace && key == "contrast") {
    std::optional<guint32> number = enumerationIn(inner.get());
    if (number == 0u || number == 1u) style.contrast = number == 1u;
  } else if (nameSpace == kGnomeInterfaceNamespace && key == "color-scheme") {
    if (!g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_STRING)) return;
    std::string_view name = g_variant_get_string(inner.get(), nullptr);
    if (name == "default") style.gnomeColorScheme = ColorScheme::NoPreference;
    if (name == "prefer-dark") style.gnomeColorScheme = ColorScheme::Dark;
    if (name == "prefer-light") style.gnomeColorScheme = ColorScheme::Light;
  } else if (nameSpace == kGnomeAccessibilityNamespace && key == "high-contrast") {
    if (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_BOOLEAN))
      style.gnomeHighContrast = g_variant_get_boolean(inner.get()) != FALSE;
  }
}

DesktopStyle desktopStyleFromReadAll(GVariant* reply) {
  DesktopStyle style;
  if (!reply || !g_variant_is_of_type(reply, G_VARIANT_TYPE("(a{sa{sv}})"))) return style;
  GVariantPtr namespaces(g_variant_get_child_value(reply, 0));
  GVariantIter outer;
  g_variant_iter_init(&outer, namespaces.get());
  const char* nameSpace = nullptr;
  GVariant* keys = nullptr;
  while (g_variant_iter_next(&outer, "{&s@a{sv}}", &nameSpace, &keys)) {
    GVariantPtr keysOwner(keys);
    GVariantIter inner;
    g_variant_iter_init(&inner, keys);
    const char* key = nullptr;
    GVariant* value = nullptr;
    while (g_variant_iter_next(&inner, "{&sv}", &key, &value)) {
      GVariantPtr valueOwner(value);
      takePortalSetting(style, nameSpace, key, value);
    }
  }
  return style;
}

WindowStyle windowStyleFor(Appearance appearance, const std::optional<DesktopStyle>& desktop,
                           bool gtkPrefersDark) {
  WindowStyle style;
  style.highContrast = desktop && desktop->highContrast();
  switch (appearance) {
    case Appearance::Light:
      style.dark = false;
      break;
    case Appearance::Dark:
      style.dark = true;
      break;
    case Appearance::System: {
      ColorScheme scheme = desktop ? desktop->scheme() : ColorScheme::NoPreference;
      style.dark =
          scheme == ColorScheme::Dark || (scheme == ColorScheme::NoPreference && gtkPrefersDark);
      break;
    }
  }
  return style;
}

bool isHighContrastTheme(std::string_view themeName) {
  return themeName.starts_with("HighContrast");
}

}  // namespace tarnu
