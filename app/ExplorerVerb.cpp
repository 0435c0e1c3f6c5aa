// The Explorer verb "传送到HX(&S)" on COD files ("&Send to HX" for a user who
// reads English), which loads the file onto the handheld with zemblor,
// installed and removed from the settings tab.
//
// The verb lives under the extension's own verb key,
// SystemFileAssociations\.cod\shell, which Explorer offers for every .cod
// file whatever program opens it and whether or not one does: the user's
// association of .cod (its default value and its file type) is never read
// or written. Machine-wide, or in the user's own classes for a user who may
// not write machine-wide. The verb's name is its menu text, in the language
// of the user who turned it on; turning it off finds this folder's verb
// whichever language wrote it.

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "Unit1.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "kwin/handle.h"
#include "kwin/text.h"

namespace korvane {

namespace {

// The classes the verb is written into: the machine-wide ones, or the
// user's own when an ordinary user may not write machine-wide.
struct Classes {
  HKEY root;
  const char* prefix;
};
const Classes kMachineClasses = {HKEY_CLASSES_ROOT, ""};
const Classes kUserClasses = {HKEY_CURRENT_USER, "Software\\Classes\\"};

// The extension's verb key below the classes: SystemFileAssociations\.ext\shell.
std::string ShellKey(const std::string& extension) {
  std::string key = "SystemFileAssociations\\.";
  for (char c : extension)
    if (c != '.') key.push_back(c);
  return key + "\\shell";
}

// The error of a registry key or value, with the system's reason.
Error RegistryError(const std::string& text, LSTATUS status) {
  return Error(text + ". " + kwin::SystemErrorText(static_cast<DWORD>(status)));
}

// Creates or opens the key below the classes one level at a time, each with
// full access, so that a refused level anywhere on the way refuses it, and
// sets its default value. Returns false when a level is refused for want of
// rights; any other failure ends the handler.
bool TrySetDefaultValue(const Classes& classes, const std::string& path, const std::string& data) {
  kwin::RegistryKey key;              // none: the classes' root
  std::string name = classes.prefix;  // the first level starts at the root
  for (size_t from = 0; from <= path.size();) {
    size_t to = std::min(path.find('\\', from), path.size());
    name += path.substr(from, to - from);
    from = to + 1;
    HKEY child = nullptr;
    LSTATUS status =
        RegCreateKeyExW(key ? key.get() : classes.root, kwin::Widen(name).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child, nullptr);
    if (status == ERROR_ACCESS_DENIED) return false;
    if (status != ERROR_SUCCESS) throw RegistryError(Say(TextId::ErrorCreateKey, path), status);
    key.reset(child);
    name.clear();
  }
  std::wstring value = kwin::Widen(data);
  LSTATUS status =
      RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS) throw RegistryError(Say(TextId::ErrorSetData, ""), status);
  return true;
}

// Whether the key below the classes exists and holds neither keys nor values.
bool IsEmptyKey(const Classes& classes, const std::string& path) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(classes.root, kwin::Widen(classes.prefix + path).c_str(), 0, KEY_READ,
                    &opened) != ERROR_SUCCESS)
    return false;
  kwin::RegistryKey key(opened);
  DWORD keys = 0, values = 0;
  LSTATUS status = RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr,
                                    &values, nullptr, nullptr, nullptr, nullptr);
  return status == ERROR_SUCCESS && keys == 0 && values == 0;
}

// The command of the verb in the classes: nothing when the verb is not
// there, empty when it has no command the platform can read.
std::optional<std::string> VerbCommand(const Classes& classes, const std::string& verbKey) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(classes.root, kwin::Widen(classes.prefix + verbKey).c_str(), 0, KEY_READ,
                    &opened) != ERROR_SUCCESS)
    return std::nullopt;
  kwin::RegistryKey key(opened);
  std::wstring command(32768, L'\0');
  DWORD size = static_cast<DWORD>(command.size() * sizeof(wchar_t));
  LSTATUS status =
      RegGetValueW(key.get(), L"command", nullptr, RRF_RT_REG_SZ, nullptr, command.data(), &size);
  if (status != ERROR_SUCCESS) return std::string();
  command.resize(size / sizeof(wchar_t));
  while (!command.empty() && command.back() == L'\0') command.pop_back();
  return kwin::Narrow(command);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  std::wstring wideA = kwin::Widen(a), wideB = kwin::Widen(b);
  return CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                              static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

// Deletes the verb key with its command from the classes, then the keys on
// its way that are left empty (an empty key means nothing to Explorer).
// Returns false when the classes refuse it for want of rights; a verb that is
// not there is passed over in silence; any other failure ends the handler.
bool TryRemoveVerb(const Classes& classes, const std::string& shellKey, const std::string& verb) {
  std::string verbKey = shellKey + "\\" + verb;
  LSTATUS status = RegDeleteTreeW(classes.root, kwin::Widen(classes.prefix + verbKey).c_str());
  if (status == ERROR_ACCESS_DENIED) return false;
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
    throw RegistryError(Say(TextId::ErrorDeleteKey, verbKey), status);
  for (std::string key = shellKey; key.find('\\') != std::string::npos;
       key.erase(key.rfind('\\'))) {
    if (!IsEmptyKey(classes, key) ||
        RegDeleteKeyW(classes.root, kwin::Widen(classes.prefix + key).c_str()) != ERROR_SUCCESS)
      break;
  }
  return true;
}

// A verb of another installation, which stays: its menu text and command.
struct OtherVerb {
  std::string verb, command;
};

// Removes from both classes each of the verbs whose command is one of
// `ours`, in either letter case; another installation's stays and is
// returned. A machine-wide verb stays for a user who may not write there,
// and only an administrator can take it away; the user's own classes that
// refuse it end the handler.
std::vector<OtherVerb> RemoveOurVerbs(const std::vector<std::string>& verbs,
                                      const std::vector<std::string>& ours) {
  std::string shellKey = ShellKey(".cod");
  std::vector<OtherVerb> others;
  for (const Classes* classes : {&kMachineClasses, &kUserClasses}) {
    for (const std::string& verb : verbs) {
      std::optional<std::string> command = VerbCommand(*classes, shellKey + "\\" + verb);
      if (command && std::ranges::none_of(ours, [&](const std::string& mine) {
            return SameIgnoringCase(*command, mine);
          })) {
        others.push_back({verb, *command});
        continue;
      }
      if (!TryRemoveVerb(*classes, shellKey, verb) && classes == &kUserClasses)
        throw RegistryError(Say(TextId::ErrorDeleteKey, shellKey + "\\" + verb),
                            ERROR_ACCESS_DENIED);
    }
  }
  return others;
}

}  // namespace

void TForm1::RegisterFileVerb(const std::string& extension, const std::string& verb,
                              const std::string& command) const {
  std::string key = ShellKey(extension) + "\\" + verb + "\\command";
  std::string data = command + " \"%1\"";
  if (!TrySetDefaultValue(kMachineClasses, key, data) &&
      !TrySetDefaultValue(kUserClasses, key, data))
    throw RegistryError(Say(TextId::ErrorCreateKey, key), ERROR_ACCESS_DENIED);
}

void TForm1::Button19Click() {
  // The verb installs the file it is given, by the install command's words.
  const std::string load(CommandRow(LoaderCommand::InstallModules).words);
  // Only a verb whose command names this folder's zemblor is ours to
  // remove, in either form it has been written in; another installation's
  // stays.
  const std::vector<std::string> ours = {LoaderTool() + " " + load + " \"%1\"",
                                         "\"" + LoaderTool() + "\" " + load + " \"%1\""};
  std::vector<std::string> verbs;
  for (Language language : {Language::Chinese, Language::English})
    verbs.emplace_back(TextOf(TextId::ExplorerVerb, language));
  const std::string verb = Say(TextId::ExplorerVerb);
  if (CheckBox6.Checked()) {
    // Explorer starts the command as it stands: a program path with a blank
    // is quoted, or C:\Program Files\Korvane\zemblor.exe would start
    // C:\Program.exe.
    RegisterFileVerb(".cod", verb, Zemblor(Route::Direct) + " " + load);
    // This folder's verb in another language would stand beside it in the
    // menu.
    std::erase(verbs, verb);
    RemoveOurVerbs(verbs, ours);
    RichEdit1.Clear();
    RichEdit1.AppendLine(Say(TextId::LineExplorerVerbAdded));
    settings_.WriteExplorerVerb(true);
    return;
  }
  std::vector<OtherVerb> others = RemoveOurVerbs(verbs, ours);
  RichEdit1.Clear();
  for (const OtherVerb& other : others)
    RichEdit1.AppendLine(Say(TextId::LineExplorerVerbNotOurs, other.verb, other.command));
  if (others.empty()) RichEdit1.AppendLine(Say(TextId::LineExplorerVerbRemoved));
  settings_.WriteExplorerVerb(false);
}

}  // namespace korvane
