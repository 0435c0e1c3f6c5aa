#pragma once
// Owners for GDI: objects, device contexts, selections and the painting of a
// window. Each gives back what it holds when it goes, on every path out of
// its scope, an exception included. Declared in the order they are taken,
// they give it back in the order GDI wants: a selection before the object
// and the device context it joins.

#include <windows.h>

#include <utility>

namespace kwin {

// A brush, pen, font, bitmap or region the program made: deleted when the
// owner goes. Stock and system objects are not owned.
template <typename Object>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(Object object) : object_(object) {}
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  GdiObject(GdiObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ~GdiObject() { reset(); }

  Object get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset(Object object = nullptr) {
    if (object_) DeleteObject(object_);
    object_ = object;
  }

 private:
  Object object_ = nullptr;
};

// A memory device context (CreateCompatibleDC): deleted when the owner goes.
class MemoryDc {
 public:
  explicit MemoryDc(HDC like) : dc_(CreateCompatibleDC(like)) {}
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  ~MemoryDc() {
    if (dc_) DeleteDC(dc_);
  }

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HDC dc_;
};

// The device context of a window's client area (GetDC), or of the whole
// screen for no window, or of the whole window, its frame included
// (GetWindowDC, kWhole): released when the owner goes. Null when the
// system gives none.
class WindowDc {
 public:
  enum Area { kClient, kWhole };
  explicit WindowDc(HWND window, Area area = kClient)
      : window_(window), dc_(area == kWhole ? GetWindowDC(window) : GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// An object selected into a device context: the one it replaced is
// selected again when the owner goes. Nothing is selected into a null
// context or of a null object.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object)
      : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The painting of a window, from BeginPaint to EndPaint.
class Painting {
 public:
  explicit Painting(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
  Painting(const Painting&) = delete;
  Painting& operator=(const Painting&) = delete;
  ~Painting() { EndPaint(window_, &paint_); }

  HDC get() const { return dc_; }
  // What is to be painted, in client coordinates.
  const RECT& Area() const { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

}  // namespace kwin
