// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/appearance.h"

#include <gtest/gtest.h>

#include <string>

#include "support/glib_memory.h"

namespace tarnu {
namespace {

GVariantPtr parsed(const char* text) {
  GVariant* value = g_variant_parse(nullptr, text, nullptr, nullptr, nullptr);
  EXPECT_NE(value, nullptr) << text;
  return GVariantPtr(value ? g_variant_ref_sink(value) : nullptr);
}

DesktopStyle taken(const char* nameSpace, const char* key, const char* value) {
  DesktopStyle style;
  GVariantPtr variant = parsed(value);
  takePortalSetting(style, nameSpace, key, variant.get());
  return style;
}

TEST(PortalSettings, ColorSchemeOfTheAppearanceNamespace) {
  struct Case {
    const char* value;
    std::optional<ColorScheme> scheme;
  };
  const Case cases[] = {
      {"<uint32 0>", ColorScheme::NoPreference},
      {"<uint32 1>", ColorScheme::Dark},
      {"<uint32 2>", ColorScheme::Light},
      // Read wraps the value once more; some desktops send a signed number.
      {"<<uint32 1>>", ColorScheme::Dark},
      {"<int32 2>", ColorScheme::Light},
      {"uint32 1", ColorScheme::Dark},
      // Out of range or of another type: nothing said.
      {"<uint32 3>", std::nullopt},
      {"<int32 -1>", std::nullopt},
      {"<'dark'>", std::nullopt},
      {"<true>", std::nullopt},
      {"<uint64 1>", std::nullopt},
      {"<byte 1>", std::nullopt},
      {"<[uint32 1]>", std::nullopt},
      {"<<<<<<<<<<uint32 1>>>>>>>>>>", std::nullopt},
  };
  for (const Case& c : cases) {
    DesktopStyle style = taken(kAppearanceNamespace, "color-scheme", c.value);
    EXPECT_EQ(style.colorScheme, c.scheme) << c.value;
    EXPECT_FALSE(style.gnomeColorScheme);
  }
}

TEST(PortalSettings, OtherNamesSayNothing) {
  const std::pair<const char*, const char*> names[] = {
      {kAppearanceNamespace, "colour-scheme"},
      {kAppearanceNamespace, "Color-Scheme"},
      {"org.freedesktop.appearance.x", "color-scheme"},
      {"org.kde.kdeglobals.General", "color-scheme"},
      {"", ""},
  };
  for (const auto& [nameSpace, key] : names) {
    DesktopStyle style = taken(nameSpace, key, "<uint32 1>");
    EXPECT_FALSE(style.colorScheme || style.gnomeColorScheme || style.contrast ||
                 style.gnomeHighContrast)
        << nameSpace << " " << key;
  }
  DesktopStyle style;
  takePortalSetting(style, kAppearanceNamespace, "color-scheme", nullptr);
  EXPECT_FALSE(style.colorScheme);
}

TEST(PortalSettings, GnomesColorSchemeAndContrast) {
  EXPECT_EQ(taken(kGnomeInterfaceNamespace, "color-scheme", "<'prefer-dark'>").gnomeColorScheme,
            ColorScheme::Dark);
  EXPECT_EQ(taken(kGnomeInterfaceNamespace, "color-scheme", "<'prefer-light'>").gnomeColorScheme,
            ColorScheme::Light);
  EXPECT_EQ(taken(kGnomeInterfaceNamespace, "color-scheme", "<'default'>").gnomeColorScheme,
            ColorScheme::NoPreference);
  EXPECT_FALSE(taken(kGnomeInterfaceNamespace, "color-scheme", "<'Prefer-Dark'>").gnomeColorScheme);
  EXPECT_FALSE(taken(kGnomeInterfaceNamespace, "color-scheme", "<uint32 1>").gnomeColorScheme);

  EXPECT_EQ(taken(kAppearanceNamespace, "contrast", "<uint32 1>").contrast, true);
  EXPECT_EQ(taken(kAppearanceNamespace, "contrast", "<uint32 0>").contrast, false);
  EXPECT_FALSE(taken(kAppearanceNamespace, "contrast", "<uint32 2>").contrast);
  EXPECT_EQ(taken(kGnomeAccessibilityNamespace, "high-contrast", "<true>").gnomeHighContrast, true);
  EXPECT_FALSE(
      taken(kGnomeAccessibilityNamespace, "high-contrast", "<uint32 1>").gnomeHighContrast);
}

TEST(PortalSettings, TheNeutralSettingWinsOverGnomes) {
  DesktopStyle style;
  EXPECT_EQ(style.scheme(), ColorScheme::NoPreference);
  style.gnomeColorScheme = ColorScheme::Dark;
  EXPECT_EQ(style.scheme(), ColorScheme::Dark);
  style.colorScheme = ColorScheme::NoPreference;
  EXPECT_EQ(style.scheme(), ColorScheme::NoPreference);
  style.colorScheme = ColorScheme::Light;
  EXPECT_EQ(style.scheme(), ColorScheme::Light);
  // High contrast when either says so.
  EXPECT_FALSE(style.highContrast());
  style.contrast = false;
  style.gnomeHighContrast = true;
  EXPECT_TRUE(style.highContrast());
}

TEST(PortalSettings, ReadAllAnswer) {
  GVariantPtr reply = parsed(
      "({'org.freedesktop.appearance': {'color-scheme': <uint32 1>, 'accent-color': <(1.0, 0.0, "
      "0.0)>}, 'org.gnome.desktop.a11y.interface': {'high-contrast': <true>}, "
      "'org.gnome.desktop.interface': {'color-scheme': <'prefer-light'>}},)");
  DesktopStyle style = desktopStyleFromReadAll(reply.get());
  EXPECT_EQ(style.colorScheme, ColorScheme::Dark);
  EXPECT_EQ(style.gnomeColorScheme, ColorScheme::Light);
  EXPECT_EQ(style.scheme(), ColorScheme::Dark);
  EXPECT_TRUE(style.highContrast());

  for (const char* other : {"(@a{sa{sv}} {},)", "({'org.freedesktop.appearance': @a{sv} {}},)",
                            "@a{sa{sv}} {}", "('org.freedesktop.appearance',)", "(uint32 1,)"}) {
    GVariantPtr answer = parsed(other);
    DesktopStyle empty = desktopStyleFromReadAll(answer.get());
    EXPECT_FALSE(empty.colorScheme || empty.gnomeColorScheme || empty.contrast ||
                 empty.gnomeHighContrast)
        << other;
  }
  EXPECT_FALSE(desktopStyleFromReadAll(nullptr).colorScheme);
}

TEST(WindowStyle, TheUsersChoiceThenTheDesktopThenGtk) {
  auto desktop = [](std::optional<ColorScheme> scheme) {
    DesktopStyle style;
    style.colorScheme = scheme;
    return std::optional<DesktopStyle>(style);
  };
  struct Case {
    Appearance appearance;
    std::optional<DesktopStyle> desktop;
    bool gtkPrefersDark;
    bool dark;
  };
  const Case cases[] = {
      {Appearance::System, desktop(ColorScheme::Dark), false, true},
      {Appearance::System, desktop(ColorScheme::Light), false, false},
      {Appearance::System, desktop(ColorScheme::Light), true, false},
      {Appearance::System, desktop(ColorScheme::NoPreference), false, false},
      {Appearance::System, desktop(ColorScheme::NoPreference), true, true},
      // A portal that says nothing of the colour scheme, and none at all: GTK's own setting.
      {Appearance::System, desktop(std::nullopt), true, true},
      {Appearance::System, std::nullopt, false, false},
      {Appearance::System, std::nullopt, true, true},
      {Appearance::Light, desktop(ColorScheme::Dark), true, false},
      {Appearance::Light, std::nullopt, true, false},
      {Appearance::Dark, desktop(ColorScheme::Light), false, true},
      {Appearance::Dark, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(appearanceName(c.appearance)) + " gtk " +
                 (c.gtkPrefersDark ? "dark" : "light"));
    WindowStyle style = windowStyleFor(c.appearance, c.desktop, c.gtkPrefersDark);
    EXPECT_EQ(style.dark, c.dark);
    EXPECT_FALSE(style.highContrast);
  }
}

TEST(WindowStyle, HighContrastFollowsTheDesktopWhateverTheColours) {
  DesktopStyle style;
  style.gnomeHighContrast = true;
  for (Appearance appearance : {Appearance::System, Appearance::Light, Appearance::Dark})
    EXPECT_TRUE(windowStyleFor(appearance, style, false).highContrast);
  EXPECT_FALSE(windowStyleFor(Appearance::Dark, std::nullopt, false).highContrast);
  EXPECT_TRUE(isHighContrastTheme("HighContrast"));
  EXPECT_TRUE(isHighContrastTheme("HighContrastInverse"));
  EXPECT_FALSE(isHighContrastTheme("Adwaita"));
  EXPECT_FALSE(isHighContrastTheme(""));
}

}  // namespace
}  // namespace tarnu
