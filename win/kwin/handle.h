#pragma once
// Owners of the system's handles: each handle is given back when its owner
// goes, on every path, exceptions included. GDI's owners are in kwin/gdi.h.
// Nothing else in korvane and brox gives a handle back itself.

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace kwin {

// One handle of the system, given back with Free when the owner goes. For
// kernel-style handles both null and INVALID_HANDLE_VALUE count as "none",
// as the system's functions answer either for a failure.
template <typename Value, auto Free>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Value value) : value_(None(value) ? Value{} : value) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, Value{})) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.value_, Value{}));
    return *this;
  }
  ~Owned() { reset(); }

  Value get() const { return value_; }
  explicit operator bool() const { return value_ != Value{}; }
  void reset(Value value = Value{}) {
    if (value_ != Value{}) Free(value_);
    value_ = None(value) ? Value{} : value;
  }
  // Hands the value over to whoever takes it now (the clipboard, for one).
  Value release() { return std::exchange(value_, Value{}); }
  // Gives the value back now: whether the system took it, its reason then
  // being the last error. For the handles whose closing may report a
  // failure, such as that of a file's last writes.
  bool Close() requires std::is_same_v<decltype(Free(Value{})), BOOL> {
    return value_ == Value{} || Free(std::exchange(value_, Value{}));
  }

 private:
  static bool None(Value value) {
    if constexpr (std::is_same_v<Value, HANDLE>) return value == INVALID_HANDLE_VALUE;
    return false;
  }

  Value value_{};
};

// A kernel handle: closed.
using Handle = Owned<HANDLE, CloseHandle>;
// A search of the file system (FindFirstFileW): closed.
using FindHandle = Owned<HANDLE, FindClose>;
// Memory the system allocated with LocalAlloc for the caller (the text of
// FormatMessageW, an argument vector): freed.
template <typename T>
using LocalMemory = Owned<T*, LocalFree>;
// A string of automation (BSTR): freed.
using Bstr = Owned<BSTR, SysFreeString>;

// Movable global memory (GlobalAlloc), as the clipboard takes it: freed
// unless it was handed over (release()).
using GlobalMemory = Owned<HGLOBAL, GlobalFree>;

// Global memory locked while this lives; its address, null when the lock
// failed (the memory was discarded).
class GlobalLocked {
 public:
  explicit GlobalLocked(HGLOBAL memory) : memory_(memory), data_(GlobalLock(memory)) {}
  GlobalLocked(const GlobalLocked&) = delete;
  GlobalLocked& operator=(const GlobalLocked&) = delete;
  ~GlobalLocked() {
    if (data_) GlobalUnlock(memory_);
  }

  void* get() const { return data_; }

 private:
  HGLOBAL memory_;
  void* data_;
};

// A file made new: its handle, or, when none could be made, the system's
// reason read at once (ERROR_FILE_EXISTS when the name is taken).
struct NewFile {
  Handle file;
  DWORD error = ERROR_SUCCESS;
};
// Creates the file with CREATE_NEW, for writing, with the attributes.
inline NewFile CreateNewFile(const std::wstring& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
  DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  return {Handle(file), error};
}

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
