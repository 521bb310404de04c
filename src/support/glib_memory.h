// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Owners for memory that GLib hands out, so that no g_free or g_error_free is called by hand.

#include <glib.h>

#include <memory>
#include <string>

namespace tarnu {

struct GFreeDeleter {
  void operator()(void* p) const noexcept { g_free(p); }
};
struct GErrorDeleter {
  void operator()(GError* e) const noexcept { g_error_free(e); }
};
struct GUriDeleter {
  void operator()(GUri* u) const noexcept { g_uri_unref(u); }
};
struct GKeyFileDeleter {
  void operator()(GKeyFile* k) const noexcept { g_key_file_unref(k); }
};
struct GBytesDeleter {
  void operator()(GBytes* b) const noexcept { g_bytes_unref(b); }
};
struct GStrvDeleter {
  void operator()(char** v) const noexcept { g_strfreev(v); }
};
struct GVariantDeleter {
  void operator()(GVariant* v) const noexcept { g_variant_unref(v); }
};

using GCharPtr = std::unique_ptr<char, GFreeDeleter>;
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GUriPtr = std::unique_ptr<GUri, GUriDeleter>;
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
using GStrvPtr = std::unique_ptr<char*, GStrvDeleter>;

// Collects a GError through an out-parameter: call(..., &error.out()) and test error afterwards.
class ErrorSlot {
 public:
  GError** out() noexcept { return &error_; }
  explicit operator bool() const noexcept { return error_ != nullptr; }
  const GError* get() const noexcept { return error_; }
  ~ErrorSlot() {
    if (error_) g_error_free(error_);
  }

 private:
  GError* error_ = nullptr;
};

// The text of a g_free'd C string, or the empty text for NULL; frees it.
inline std::string takeString(char* owned) {
  GCharPtr holder(owned);
  return owned ? std::string(owned) : std::string();
}

}  // namespace tarnu
