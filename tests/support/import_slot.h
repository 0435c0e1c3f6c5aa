#pragma once
// A test's stand-in for a system function: the program's import slot of the
// function pointed at another one, so that every call the program makes,
// its libraries' included, goes there.

#include <windows.h>

// Points the slot (__imp_<function>) at `with`; what it pointed at before.
template <typename Function>
Function ReplaceImport(Function& slot, Function with) {
  DWORD protection = 0;
  VirtualProtect(&slot, sizeof slot, PAGE_READWRITE, &protection);
  Function before = slot;
  slot = with;
  VirtualProtect(&slot, sizeof slot, protection, &protection);
  return before;
}
