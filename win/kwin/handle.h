#pragma once
// Owners of the system's handles: each handle is given back when its owner
// goes, on every path, exceptions included. GDI's owners are in kwin/gdi.h.

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace kwin {

// A kernel handle: closed.
class Handle {
 public:
  Handle() = default;
  // Both null and INVALID_HANDLE_VALUE count as "no handle".
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.h_, nullptr));
    return *this;
  }
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HANDLE h = nullptr) {
    if (h_) CloseHandle(h_);
    h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }

 private:
  HANDLE h_ = nullptr;
};

namespace detail {

template <auto Free>
struct FreedWith {
  template <typename T>
  void operator()(T* object) const noexcept {
    Free(object);
  }
};

}  // namespace detail

// A registry key opened or created: closed. Never one of the predefined
// roots (HKEY_CLASSES_ROOT...).
using RegistryKey = std::unique_ptr<std::remove_pointer_t<HKEY>, detail::FreedWith<RegCloseKey>>;

// Memory the shell or COM hands over (an item list, a string): freed with
// CoTaskMemFree.
template <typename T>
using CoTaskMemory = std::unique_ptr<T, detail::FreedWith<CoTaskMemFree>>;

}  // namespace kwin
