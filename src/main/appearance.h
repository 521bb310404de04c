// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the windows look: light or dark, and in high contrast or not. The user's appearance setting
// chooses light or dark, or leaves it to the desktop, which says what it prefers through the
// desktop portal's Settings interface (org.freedesktop.portal.Settings): GNOME, KDE Plasma and
// others publish their colour scheme there, and GNOME its high-contrast switch.

#include <glib.h>

#include <optional>
#include <string_view>

#include "settings/settings.h"

namespace tarnu {

inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kPortalSettingsInterface = "org.freedesktop.portal.Settings";
// The settings namespaces read: the desktop-neutral one and GNOME's, whose keys older desktops
// publish alone.
inline constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
inline constexpr const char* kGnomeInterfaceNamespace = "org.gnome.desktop.interface";
inline constexpr const char* kGnomeAccessibilityNamespace = "org.gnome.desktop.a11y.interface";

enum class ColorScheme { NoPreference, Dark, Light };

// What the desktop said, setting by setting; nothing where it said nothing (or nothing readable).
struct DesktopStyle {
  // org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
  std::optional<ColorScheme> colorScheme;
  // org.gnome.desktop.interface color-scheme: "default", "prefer-dark", "prefer-light".
  std::optional<ColorScheme> gnomeColorScheme;
  // org.freedesktop.appearance contrast: 0 no preference, 1 higher contrast.
  std::optional<bool> contrast;
  // org.gnome.desktop.a11y.interface high-contrast.
  std::optional<bool> gnomeHighContrast;

  // The desktop-neutral setting where the desktop gives it, GNOME's otherwise.
  ColorScheme scheme() const;
  bool highContrast() const;
};

// Takes one setting as the portal gives it (in a ReadAll answer or a SettingChanged signal): a
// value of the type the portal names, possibly inside further variants, as older portals wrap it.
// Any other setting, or a value of another type or out of range, is left out: a setting that the
// desktop gives in a form it does not document says nothing.
void takePortalSetting(DesktopStyle& style, std::string_view nameSpace, std::string_view key,
                       GVariant* value);

// The style of a ReadAll answer, "(a{sa{sv}})"; an answer of another type gives nothing.
DesktopStyle desktopStyleFromReadAll(GVariant* reply);

struct WindowStyle {
  bool dark = false;
  bool highContrast = false;
  bool operator==(const WindowStyle&) const = default;
};

// Light or dark as the user chose; following the system, as the desktop prefers, and where it
// has no preference or no portal answers, as GTK's own setting (gtk-application-prefer-dark-theme,
// `gtkPrefersDark`) says: light unless the user's GTK settings ask for dark. High contrast
// wherever the desktop asks for it; without a portal GTK's own theme setting already does.
WindowStyle windowStyleFor(Appearance appearance, const std::optional<DesktopStyle>& desktop,
                           bool gtkPrefersDark);

// Whether a GTK theme name is one of GTK's high-contrast themes, whose name the desktop's own
// setting may already give.
bool isHighContrastTheme(std::string_view themeName);

}  // namespace tarnu
