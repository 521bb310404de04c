// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A reference-counting owner for GObjects. The three ways in say what happens to the reference:
// adopt takes over a reference the caller already owns, ref adds one, refSink sinks a floating one.

#include <glib-object.h>

#include <utility>

namespace tarnu {

template <typename T>
class GObjectPtr {
 public:
  GObjectPtr() noexcept = default;
  GObjectPtr(std::nullptr_t) noexcept {}

  static GObjectPtr adopt(T* object) noexcept { return GObjectPtr(object); }
  static GObjectPtr ref(T* object) noexcept {
    if (object) g_object_ref(object);
    return GObjectPtr(object);
  }
  static GObjectPtr refSink(T* object) noexcept {
    if (object) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr& other) noexcept : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() noexcept {
    if (T* old = std::exchange(object_, nullptr)) g_object_unref(old);
  }
  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // Hands the reference to the caller, for APIs that take ownership.
  T* release() noexcept { return std::exchange(object_, nullptr); }

 private:
  explicit GObjectPtr(T* object) noexcept : object_(object) {}
  T* object_ = nullptr;
};

// A weak reference that turns to NULL when the object is finalised.
template <typename T>
class GWeakPtr {
 public:
  GWeakPtr() { g_weak_ref_init(&ref_, nullptr); }
  explicit GWeakPtr(T* object) { g_weak_ref_init(&ref_, object); }
  GWeakPtr(const GWeakPtr&) = delete;
  GWeakPtr& operator=(const GWeakPtr&) = delete;
  ~GWeakPtr() { g_weak_ref_clear(&ref_); }

  void set(T* object) { g_weak_ref_set(&ref_, object); }
  GObjectPtr<T> lock() const {
    return GObjectPtr<T>::adopt(static_cast<T*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_))));
  }

 private:
  GWeakRef ref_;
};

}  // namespace tarnu
