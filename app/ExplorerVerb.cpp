// The Explorer verb "传送到HX(&S)" on COD files, which loads the file onto the
// handheld with zemblor, installed and removed from the settings tab:
// machine-wide, or in the user's own classes for a user who may not write
// machine-wide.

#include <windows.h>

#include "Unit1.h"
#include "korvane/error.h"
#include "kwin/text.h"

namespace korvane {

namespace {

const char kFileType[] = "codfiles";
const char kVerb[] = "传送到HX(&S)";

// The classes the verb is written into: the machine-wide ones, or the
// user's own when an ordinary user may not write machine-wide.
struct Classes {
  HKEY root;
  const char* prefix;
};
const Classes kMachineClasses = {HKEY_CLASSES_ROOT, ""};
const Classes kUserClasses = {HKEY_CURRENT_USER, "Software\\Classes\\"};

// Creates or opens the key below the classes and sets its default value.
// Returns false when the key is refused for want of rights; any other
// failure ends the handler.
bool TrySetDefaultValue(const Classes& classes, const std::string& path, const std::string& data) {
  HKEY key = nullptr;
  LSTATUS status =
      RegCreateKeyExW(classes.root, kwin::Widen(classes.prefix + path).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status == ERROR_ACCESS_DENIED) return false;
  if (status != ERROR_SUCCESS) throw Error("Failed to create key " + path);
  std::wstring value = kwin::Widen(data);
  status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) throw Error("Failed to set data for ''");
  return true;
}

void SetDefaultValue(const Classes& classes, const std::string& path, const std::string& data) {
  if (!TrySetDefaultValue(classes, path, data)) throw Error("Failed to create key " + path);
}

}  // namespace

bool TForm1::RegisterFileVerb(const std::string& extension, const std::string& fileType,
                              const std::string& verb, const std::string& command) const {
  std::string key = ".";
  for (char c : extension)
    if (c != '.') key.push_back(c);
  const Classes* classes = &kMachineClasses;
  if (!TrySetDefaultValue(*classes, key, fileType)) {
    classes = &kUserClasses;
    SetDefaultValue(*classes, key, fileType);
  }
  SetDefaultValue(*classes, fileType + "\\shell\\" + verb + "\\command", command + " \"%1\"");
  return classes == &kUserClasses;
}

void TForm1::Button19Click() {
  // A program path with a blank is quoted: unquoted, Explorer would start
  // C:\Program.exe for C:\Program Files\Korvane\zemblor.exe.
  std::string program = app_ + "zemblor.exe";
  if (program.find(' ') != std::string::npos) program = "\"" + program + "\"";
  bool perUser = RegisterFileVerb(".cod", kFileType, kVerb, program + " -u load");
  if (CheckBox6.Checked()) {
    RichEdit1.Clear();
    RichEdit1.AppendLine("鼠标右键快速传送通道建立完成！");
    WriteSetting("guanlian", "gl", "1");
    return;
  }
  // The verb is removed from the classes it was just written into.
  const Classes& classes = perUser ? kUserClasses : kMachineClasses;
  std::string verbKey = std::string(kFileType) + "\\shell\\" + kVerb;
  LSTATUS status = RegDeleteTreeW(classes.root, kwin::Widen(classes.prefix + verbKey).c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    throw Error("Failed to delete key " + verbKey);
  RichEdit1.Clear();
  RichEdit1.AppendLine("鼠标右键快速传送通道已取消！");
  WriteSetting("guanlian", "gl", "0");
}

}  // namespace korvane
