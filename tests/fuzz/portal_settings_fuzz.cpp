// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop portal's answer to ReadAll as any process that owns the portal's name on the bus may
// send it: the serialised bytes of an "(a{sa{sv}})" value, which GLib reads however they are
// made. Reading it never fails; the style it gives is the style of its settings taken one by
// one, as the SettingChanged signal brings them; and written out again as an answer of its own,
// it reads back the same.
//
// Input: the serialised value, in GLib's little-endian form.

#include <glib.h>

#include "fuzz_support.h"
#include "main/appearance.h"
#include "support/glib_memory.h"

namespace {

using namespace tarnu;
using fuzz::expect;

bool same(const DesktopStyle& a, const DesktopStyle& b) {
  return a.colorScheme == b.colorScheme && a.gnomeColorScheme == b.gnomeColorScheme &&
         a.contrast == b.contrast && a.gnomeHighContrast == b.gnomeHighContrast;
}

GVariant* scheme(ColorScheme value) {
  return g_variant_new_uint32(value == ColorScheme::Dark ? 1 : value == ColorScheme::Light ? 2 : 0);
}

const char* gnomeScheme(ColorScheme value) {
  return value == ColorScheme::Dark    ? "prefer-dark"
         : value == ColorScheme::Light ? "prefer-light"
                                       : "default";
}

// An answer that says what `style` holds, and nothing else.
GVariantPtr answerOf(const DesktopStyle& style) {
  GVariantBuilder namespaces;
  g_variant_builder_init(&namespaces, G_VARIANT_TYPE("a{sa{sv}}"));
  auto add = [&](const char* nameSpace, const char* key, GVariant* value) {
    GVariantBuilder keys;
    g_variant_builder_init(&keys, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&keys, "{sv}", key, value);
    g_variant_builder_add(&namespaces, "{sa{sv}}", nameSpace, &keys);
  };
  if (style.colorScheme) add(kAppearanceNamespace, "color-scheme", scheme(*style.colorScheme));
  if (style.contrast) add(kAppearanceNamespace, "contrast", g_variant_new_uint32(*style.contrast));
  if (style.gnomeColorScheme)
    add(kGnomeInterfaceNamespace, "color-scheme",
        g_variant_new_string(gnomeScheme(*style.gnomeColorScheme)));
  if (style.gnomeHighContrast)
    add(kGnomeAccessibilityNamespace, "high-contrast",
        g_variant_new_boolean(*style.gnomeHighContrast));
  return GVariantPtr(g_variant_ref_sink(g_variant_new("(a{sa{sv}})", &namespaces)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GBytesPtr bytes(g_bytes_new(data, size));
  GVariantPtr reply(g_variant_ref_sink(
      g_variant_new_from_bytes(G_VARIANT_TYPE("(a{sa{sv}})"), bytes.get(), FALSE)));
  DesktopStyle style = desktopStyleFromReadAll(reply.get());

  DesktopStyle oneByOne;
  GVariantPtr namespaces(g_variant_get_child_value(reply.get(), 0));
  for (gsize i = 0; i < g_variant_n_children(namespaces.get()); ++i) {
    GVariantPtr entry(g_variant_get_child_value(namespaces.get(), i));
    GVariantPtr name(g_variant_get_child_value(entry.get(), 0));
    GVariantPtr keys(g_variant_get_child_value(entry.get(), 1));
    for (gsize k = 0; k < g_variant_n_children(keys.get()); ++k) {
      GVariantPtr setting(g_variant_get_child_value(keys.get(), k));
      GVariantPtr key(g_variant_get_child_value(setting.get(), 0));
      GVariantPtr value(g_variant_get_child_value(setting.get(), 1));
      takePortalSetting(oneByOne, g_variant_get_string(name.get(), nullptr),
                        g_variant_get_string(key.get(), nullptr), value.get());
    }
  }
  expect(same(style, oneByOne), "an answer says what its settings say one by one");
  expect(same(desktopStyleFromReadAll(answerOf(style).get()), style),
         "a style written as an answer reads back the same");
  for (Appearance appearance : {Appearance::System, Appearance::Light, Appearance::Dark}) {
    WindowStyle window = windowStyleFor(appearance, style, false);
    if (appearance != Appearance::System)
      expect(window.dark == (appearance == Appearance::Dark), "a chosen appearance is kept");
  }
  return 0;
}
