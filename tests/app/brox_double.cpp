// A recording stand-in for the compiler launcher. It appends to
// <its folder>\brox.record, per run, its command line on one line and then
// each argument on a line of its own after a tab, then prints the text of
// BROX_DOUBLE_OUT (if set) on standard output and that of BROX_DOUBLE_ERR
// (if set) on standard error, each followed by CR LF, and exits with the
// code in BROX_DOUBLE_EXIT (default 0).
#include <windows.h>

#include <string>

#include "double_support.h"

using namespace doubles;

namespace {

void WriteLine(DWORD stream, const std::wstring& text) {
  if (!text.empty()) Write(GetStdHandle(stream), Encode(text, CP_ACP) + "\r\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string record = Encode(GetCommandLineW(), CP_UTF8) + "\n";
  for (int i = 1; i < argc; ++i) record += "\t" + Encode(argv[i], CP_UTF8) + "\n";
  Append(OwnFolder() + L"brox.record", record);

  WriteLine(STD_OUTPUT_HANDLE, Env(L"BROX_DOUBLE_OUT"));
  WriteLine(STD_ERROR_HANDLE, Env(L"BROX_DOUBLE_ERR"));
  return NumberFrom(L"BROX_DOUBLE_EXIT");
}
