// A recording stand-in for the Java runtime, installed by the tests as
// <app>\jre\bin\java.exe. It appends to <app>\java.record one line per run:
//   <command line> | <current folder> | <class file loaded, or empty>
// Like a runtime, it looks for <entry>\<class>.class in each entry of its
// class path in turn: the -classpath (or -cp) option, else the CLASSPATH
// variable, else the current folder; an empty entry is the current folder.
// When no entry holds the class it says so on standard error and exits
// with 1. Otherwise it prints "<class> <argument>"
// and the bytes of the file named by JAVA_DOUBLE_OUTPUT (if set), the class
// Program1 writes the bytes of the file named by JAVA_DOUBLE_TABLE (if set)
// into the call table beside the COD file, and it exits with the code in JAVA_DOUBLE_EXIT
// (default 0). Like a runtime with an optional library, it loads
// korvprobe.dll by its bare name when the system's search finds one.
#include <windows.h>

#include <algorithm>
#include <string>

#include "double_support.h"

using namespace doubles;

int wmain(int argc, wchar_t** argv) {
  wchar_t self[32768];
  DWORD n = GetModuleFileNameW(nullptr, self, 32768);
  std::wstring app(self, n);
  for (int i = 0; i < 3; ++i) app.resize(app.find_last_of(L'\\'));  // <app>\jre\bin\java.exe
  app += L'\\';
  wchar_t current[32768];
  GetCurrentDirectoryW(32768, current);
  if (HMODULE probe = LoadLibraryW(L"korvprobe.dll")) FreeLibrary(probe);

  std::wstring className, argument, classPath = Env(L"CLASSPATH");
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"-classpath" || arg == L"-cp") {
      if (++i < argc) classPath = argv[i];
    } else if (className.empty()) {
      className = arg;
    } else if (argument.empty()) {
      argument = arg;
    }
  }
  if (classPath.empty()) classPath = L".";
  std::wstring loaded;
  for (size_t start = 0; loaded.empty() && start <= classPath.size();) {
    size_t end = std::min(classPath.find(L';', start), classPath.size());
    std::wstring folder = classPath.substr(start, end - start);
    if (folder.empty() || folder == L".") folder = current;
    if (folder.back() != L'\\') folder += L'\\';
    if (GetFileAttributesW((folder + className + L".class").c_str()) != INVALID_FILE_ATTRIBUTES)
      loaded = folder + className + L".class";
    start = end + 1;
  }
  Append(app + L"java.record", Encode(GetCommandLineW(), CP_UTF8) + " | " +
                                   Encode(current, CP_UTF8) + " | " + Encode(loaded, CP_UTF8) +
                                   "\n");
  if (loaded.empty()) {
    Write(GetStdHandle(STD_ERROR_HANDLE),
          Encode(L"Error: Could not find or load main class " + className + L"\r\n", CP_ACP));
    return 1;
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // In the ANSI code page, as a real runtime prints.
  Write(out, Encode(className + L" " + argument + L"\r\n", CP_ACP));
  PrintFileNamedBy(L"JAVA_DOUBLE_OUTPUT", out);
  if (className == L"Program1" && !Env(L"JAVA_DOUBLE_TABLE").empty()) {
    size_t cut = argument.find_last_of(L"\\:");
    std::wstring name = cut == std::wstring::npos ? argument : argument.substr(cut + 1);
    std::wstring base = name.substr(0, name.rfind(L'.'));
    // Written afresh, as a program writes its output, not copied with the
    // source's time stamp.
    HANDLE table =
        CreateFileW((argument.substr(0, cut + 1) + base + L".xml").c_str(), GENERIC_WRITE, 0,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    PrintFileNamedBy(L"JAVA_DOUBLE_TABLE", table);
    CloseHandle(table);
  }
  return NumberFrom(L"JAVA_DOUBLE_EXIT");
}
