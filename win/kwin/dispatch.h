#pragma once
// Late-bound automation: objects reached through IDispatch, their methods
// called and their properties read by name, as a script would. Every failure
// throws korvane::Error naming what was asked, with the HRESULT and the
// system's or the object's text for it.

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane/error.h"

namespace kwin {

// A failure the automation object reported itself: the error's text names
// what was asked; Description() is the object's own text for it.
class ObjectError : public korvane::Error {
 public:
  ObjectError(const std::string& text, std::string description)
      : korvane::Error(text), description_(std::move(description)) {}
  const std::string& Description() const { return description_; }

 private:
  std::string description_;
};

class Dispatch;

// COM initialised on the thread as a single-threaded apartment while it
// lives, as the automation objects of a window's thread want it. Throws
// when the thread cannot be one (it is a multi-threaded apartment already).
class ComApartment {
 public:
  ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment();
};

// An owning VARIANT.
class Variant {
 public:
  Variant();
  // A text argument (BSTR).
  explicit Variant(std::string_view utf8);
  // A Boolean argument.
  static Variant FromBool(bool value);
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }

  // The value converted to text as automation converts it (a number gives
  // its digits); throws when it has no text, as a null value has not.
  std::string Text() const;
  // The object held (VT_DISPATCH, or VT_UNKNOWN that answers IDispatch).
  Dispatch Object() const;

 private:
  VARIANT v_;
};

// An owning reference to an automation object.
class Dispatch {
 public:
  Dispatch() = default;
  // Takes over one reference of the object.
  explicit Dispatch(IDispatch* adopted) : p_(adopted) {}
  Dispatch(const Dispatch&) = delete;
  Dispatch& operator=(const Dispatch&) = delete;
  Dispatch(Dispatch&& other) noexcept;
  Dispatch& operator=(Dispatch&& other) noexcept;
  ~Dispatch();

  // Creates the object registered under the programmatic identifier
  // ("WbemScripting.SWbemLocator"). COM must be initialised on the thread.
  static Dispatch Create(std::string_view progId);

  IDispatch* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Calls the method with the arguments, in the order written.
  Variant Call(std::string_view name, const std::vector<Variant>& arguments = {}) const;
  // Reads the property; with arguments, a property such as Range("A1:B2").
  Variant Get(std::string_view name, const std::vector<Variant>& arguments = {}) const;
  // Walks the collection through its enumerator (_NewEnum), item by item,
  // until the enumerator delivers none.
  void ForEach(const std::function<void(const Variant& item)>& visit) const;

 private:
  Variant Invoke(std::string_view name, DISPID id, WORD flags,
                 const std::vector<Variant>& arguments) const;

  IDispatch* p_ = nullptr;
};

// The number of rows and columns of an array of values.
struct ArraySize {
  int rows = 0, cols = 0;
};

// Visits the values of a two-dimensional array of variants, as a range's
// Value gives them, row by row, each with its row and column counted from
// 0. The array is locked while they are visited and unlocked on every path,
// also when a visit throws. A value that is no such array is the one value
// of a 1 × 1 array. Throws when the array cannot be locked.
ArraySize ForEachValue(const VARIANT& values,
                       const std::function<void(int row, int col, const VARIANT& value)>& visit);

}  // namespace kwin
