// The Explorer verb on COD files: what 确定 of the settings tab installs and
// removes under HKEY_CLASSES_ROOT, redirected to a key of the test's own, the
// status pane's line and the "gl" setting; the association of .cod that
// stays as it was; the user's own classes taking over when the machine-wide
// ones are refused; what a refused write leaves; and the verb's name in the
// language of the user who turns it on.

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AppFixture.h"
#include "korvane/catalogue.h"
#include "kwin/text.h"

namespace korvane::testing {
namespace {

const char kMissing[] = "<missing>";
const char kVerbKey[] = "SystemFileAssociations\\.cod\\shell\\传送到HX(&S)";
const char kCommandKey[] = "SystemFileAssociations\\.cod\\shell\\传送到HX(&S)\\command";
const char kInstalled[] = "鼠标右键快速传送通道建立完成！";
const char kRemoved[] = "鼠标右键快速传送通道已取消！";

// Every key below key, each as its path followed by its values, written
// "path | name = data" (name @ for the default value; data only for REG_SZ).
void Dump(HKEY key, const std::string& path, std::vector<std::string>& out) {
  std::wstring name(16384, L'\0');
  std::vector<BYTE> data(65536);
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) !=
        ERROR_SUCCESS)
      break;
    std::string line = path + " | " + (nameSize ? kwin::Narrow(name.substr(0, nameSize)) : "@");
    if (type == REG_SZ)
      line += " = " + kwin::Narrow(reinterpret_cast<const wchar_t*>(data.data()));
    else
      line += " : type " + std::to_string(type);
    out.push_back(line);
  }
  for (DWORD i = 0;; ++i) {
    DWORD nameSize = static_cast<DWORD>(name.size());
    if (RegEnumKeyExW(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    std::wstring sub = name.substr(0, nameSize);
    std::string subPath = (path.empty() ? "" : path + "\\") + kwin::Narrow(sub);
    out.push_back(subPath);
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ, &child) != ERROR_SUCCESS) {
      out.push_back(subPath + " | <unreadable>");
      continue;
    }
    Dump(child, subPath, out);
    RegCloseKey(child);
  }
}

class ExplorerVerb : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(CreateDirectoryW(kwin::Widen(app + "ini").c_str(), nullptr));
    classesPath_ = L"Software\\korvane-verb-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(GetTickCount64());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, classesPath_.c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &classes_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_), ERROR_SUCCESS);
    // HKEY_CURRENT_USER becomes a key of the test's own too, whose
    // Software\Classes are the user's classes.
    userPath_ = classesPath_ + L"-user";
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, userPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &user_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExW(user_, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &userClasses_, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user_), ERROR_SUCCESS);
  }

  void TearDown() override {
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (readOnly_) RegCloseKey(readOnly_);
    Unguard();
    if (userClasses_) RegCloseKey(userClasses_);
    if (user_) {
      RegCloseKey(user_);
      RegDeleteTreeW(HKEY_CURRENT_USER, userPath_.c_str());
    }
    if (classes_) {
      RegCloseKey(classes_);
      RegDeleteTreeW(HKEY_CURRENT_USER, classesPath_.c_str());
    }
    AppFixture::TearDown();
  }

  // The machine-wide classes key, or the user's, as it stands, sorted.
  std::vector<std::string> Tree(bool user = false) const {
    std::vector<std::string> tree;
    Dump(Classes(user), "", tree);
    std::sort(tree.begin(), tree.end());
    return tree;
  }

  HKEY Classes(bool user) const { return user ? userClasses_ : classes_; }

  // Creates the key below the machine-wide classes key, or the user's, and
  // sets the value (name empty: the default value).
  void Put(const std::string& path, const std::string& name, const std::string& data,
           bool user = false) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(Classes(user), kwin::Widen(path).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    std::wstring value = kwin::Widen(data);
    EXPECT_EQ(RegSetValueExW(key, name.empty() ? nullptr : kwin::Widen(name).c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  // Gives the key below the classes key the security descriptor of the SDDL
  // text. Wine does not refuse creating a key below one that refuses it, so
  // a refused key must exist.
  bool Guard(HKEY classes, const std::string& path, const wchar_t* sddl) const {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
      return false;
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(classes, kwin::Widen(path).c_str(), 0, WRITE_DAC, &key);
    if (status == ERROR_SUCCESS) {
      status = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
      RegCloseKey(key);
    }
    LocalFree(descriptor);
    return status == ERROR_SUCCESS;
  }

  // From now on the key, created when missing, may be read, not written:
  // everyone may read it, set its security and delete it, nothing else.
  void MakeReadOnly(const std::string& path, bool user = false) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(Classes(user), kwin::Widen(path).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    RegCloseKey(key);
    ASSERT_TRUE(Guard(Classes(user), path, L"D:P(A;;KRWDSD;;;WD)")) << path;
    guarded_.push_back({Classes(user), path});
  }

  // The keys made read-only may be written again.
  void Unguard() {
    for (const auto& [classes, path] : guarded_)
      EXPECT_TRUE(Guard(classes, path, L"D:(A;;KA;;;WD)")) << path;
    guarded_.clear();
  }

  // HKEY_CLASSES_ROOT becomes the classes key opened for reading only.
  void RedirectReadOnly() {
    if (readOnly_) RegCloseKey(std::exchange(readOnly_, nullptr));
    ASSERT_EQ(RegOpenKeyExW(classes_, L"", 0, KEY_READ, &readOnly_), ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, readOnly_), ERROR_SUCCESS);
  }

  // The machine-wide classes are writable again, and everything is cleared.
  void Reset() {
    RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_);
    Unguard();
    ASSERT_EQ(RegDeleteTreeW(classes_, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeW(userClasses_, nullptr), ERROR_SUCCESS);
    DeleteFileW(kwin::Widen(Ini()).c_str());
  }

  std::string Ini() const { return app + "ini\\set.ini"; }

  std::string StoredGl() const {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(L"guanlian", L"gl", kwin::Widen(kMissing).c_str(), value, 64,
                             kwin::Widen(Ini()).c_str());
    return kwin::Narrow(value);
  }

  void Press(bool checked) {
    form->CheckBox6.SetChecked(checked);
    SendMessageW(form->Button19.Handle, BM_CLICK, 0, 0);
  }

  // The command the verb starts, for this test's application folder: the
  // program path is quoted when it holds a blank.
  std::string Command() const {
    if (app.find(' ') == std::string::npos) return app + "zemblor.exe -u load \"%1\"";
    return "\"" + app + "zemblor.exe\" -u load \"%1\"";
  }

  // The keys and values of an installed verb, and the key its removal
  // leaves: the platform's own SystemFileAssociations, created on the way.
  std::vector<std::string> Installed() const {
    return {"SystemFileAssociations",
            "SystemFileAssociations\\.cod",
            "SystemFileAssociations\\.cod\\shell",
            kVerbKey,
            kCommandKey,
            std::string(kCommandKey) + " | @ = " + Command()};
  }
  static std::vector<std::string> Removed() { return {"SystemFileAssociations"}; }

  // This folder's command in the form the verb is not written in (quoted
  // without a blank, plain with one), in other letter case: still this
  // folder's zemblor.
  std::string OtherFormOfCommand() const {
    std::string upper = app;
    for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (app.find(' ') != std::string::npos) return upper + "ZEMBLOR.EXE -u load \"%1\"";
    return "\"" + upper + "zemblor.exe\" -u load \"%1\"";
  }

  HKEY classes_ = nullptr;

 private:
  std::wstring classesPath_, userPath_;
  HKEY user_ = nullptr, userClasses_ = nullptr, readOnly_ = nullptr;
  std::vector<std::pair<HKEY, std::string>> guarded_;
};

// Without a blank in the folder the command is exactly the plain one; with
// one the program path is quoted.
INSTANTIATE_TEST_SUITE_P(AppFolders, ExplorerVerb, ::testing::Values("korvane", "工具 100%"));

// A value in place before the test's presses, machine-wide or in the
// user's classes.
struct Before {
  std::string path, name, data;
  bool user = false;
};

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

std::vector<std::string> Plus(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// .cod opening in another program: its type, a value of its own and the
// type's open command, as the platform's tree shows them.
const std::vector<Before> kAssociation = {
    {".cod", "", "txtfile"},
    {".cod", "Content Type", "text/plain"},
    {"txtfile\\shell\\open\\command", "", "notepad.exe \"%1\""}};
// A verb of another installation that a removal leaves, and what it says.
const char kOtherCommand[] = "D:\\old\\zemblor.exe -u load \"%1\"";
const std::vector<std::string> kOtherVerb = {
    "SystemFileAssociations\\.cod", "SystemFileAssociations\\.cod\\shell", kVerbKey, kCommandKey,
    std::string(kCommandKey) + " | @ = " + kOtherCommand};
const std::string kOtherLeft =
    std::string("右键菜单的“传送到HX(&S)”属于另一个安装（命令：") + kOtherCommand + "），没有删除";

const std::vector<std::string> kAssociationTree = {
    ".cod",
    ".cod | @ = txtfile",
    ".cod | Content Type = text/plain",
    "txtfile",
    "txtfile\\shell",
    "txtfile\\shell\\open",
    "txtfile\\shell\\open\\command",
    "txtfile\\shell\\open\\command | @ = notepad.exe \"%1\""};

std::vector<Before> InUsersClasses(std::vector<Before> values) {
  for (Before& b : values) b.user = true;
  return values;
}

TEST_P(ExplorerVerb, PressesInstallAndRemoveTheVerbAndRememberIt) {
  struct Case {
    const char* what;
    std::vector<Before> before;
    std::vector<bool> presses;  // CheckBox6 at each press of 确定
    std::vector<std::string> tree;
    std::string line;
    const char* gl;
  };
  const std::vector<std::string> installed = Installed();
  const std::vector<std::string> removed = Removed();
  const std::string openCommand = "SystemFileAssociations\\.cod\\shell\\open\\command";
  const Case cases[] = {
      {"install on a .cod without association", {}, {true}, installed, kInstalled, "1"},
      {"install twice", {}, {true, true}, installed, kInstalled, "1"},
      {"remove after install", {}, {true, false}, removed, kRemoved, "0"},
      {"remove with nothing installed", {}, {false}, {}, kRemoved, "0"},
      {"install again after removal", {}, {true, false, true}, installed, kInstalled, "1"},
      {"install over another program's association",
       kAssociation,
       {true},
       Plus(installed, kAssociationTree),
       kInstalled,
       "1"},
      {"install and remove over another program's association",
       kAssociation,
       {true, false},
       Plus(removed, kAssociationTree),
       kRemoved,
       "0"},
      {"command of a folder the program has left",
       {{kCommandKey, "", "D:\\old\\zemblor.exe -u load \"%1\""}},
       {true},
       installed,
       kInstalled,
       "1"},
      {"removal leaves another installation's verb",
       {{kCommandKey, "", kOtherCommand}},
       {false},
       Plus(removed, kOtherVerb),
       kOtherLeft,
       "0"},
      {"removal takes this folder's verb in either form",
       {{kCommandKey, "", OtherFormOfCommand()}},
       {false},
       removed,
       kRemoved,
       "0"},
      {"removal keeps other verbs of the extension",
       {{openCommand, "", "notepad.exe \"%1\""}},
       {true, false},
       {"SystemFileAssociations", "SystemFileAssociations\\.cod",
        "SystemFileAssociations\\.cod\\shell", "SystemFileAssociations\\.cod\\shell\\open",
        openCommand, openCommand + " | @ = notepad.exe \"%1\""},
       kRemoved,
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    for (const Before& b : c.before) Put(b.path, b.name, b.data);
    form->RichEdit1.Clear();
    form->RichEdit1.AppendLine("earlier output");
    for (bool checked : c.presses) Press(checked);
    EXPECT_EQ(Tree(), Sorted(c.tree));
    EXPECT_TRUE(Tree(true).empty());
    EXPECT_EQ(form->RichEdit1.Lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(StoredGl(), c.gl);
    EXPECT_EQ(form->CheckBox6.Checked(), c.presses.back());
  }
  EXPECT_TRUE(asked.empty());
}

// The verb is named in the language korvane speaks to the user who turns it
// on; turned off, this folder's verb goes whichever language named it, and
// turned on, this folder's verb of the other language goes, so that the menu
// never shows it twice. Another installation's verb stays in either
// language.
TEST_P(ExplorerVerb, TheVerbSpeaksTheLanguageOfTheUserWhoTurnsItOn) {
  struct ChineseAfter {
    ~ChineseAfter() { SetLanguage(Language::Chinese); }
  } chineseAfter;
  const std::string shell = "SystemFileAssociations\\.cod\\shell\\";
  const std::string chinese = shell + std::string(TextOf(TextId::ExplorerVerb, Language::Chinese));
  const std::string english = shell + std::string(TextOf(TextId::ExplorerVerb, Language::English));
  ASSERT_EQ(english, shell + "&Send to HX");
  // The keys of a verb and its command below the shell key of .cod.
  auto verb = [&](const std::string& key, const std::string& command) {
    return std::vector<std::string>{key, key + "\\command", key + "\\command | @ = " + command};
  };
  const std::vector<std::string> extension = {"SystemFileAssociations",
                                              "SystemFileAssociations\\.cod",
                                              "SystemFileAssociations\\.cod\\shell"};
  auto line = [](Language language, TextId id, std::vector<std::string> args = {}) {
    return FillPlaceholders(TextOf(id, language), args);
  };
  struct Case {
    const char* what;
    Language language;
    std::vector<Before> before;
    bool on;
    std::vector<std::string> tree;
    std::string line;
  };
  const Case cases[] = {
      {"turned on in English",
       Language::English,
       {},
       true,
       Plus(extension, verb(english, Command())),
       line(Language::English, TextId::LineExplorerVerbAdded)},
      {"this folder's English verb turned off in Chinese",
       Language::Chinese,
       {{english + "\\command", "", Command()}},
       false,
       Removed(),
       line(Language::Chinese, TextId::LineExplorerVerbRemoved)},
      {"this folder's Chinese verb turned off in English",
       Language::English,
       {{chinese + "\\command", "", OtherFormOfCommand()}},
       false,
       Removed(),
       line(Language::English, TextId::LineExplorerVerbRemoved)},
      {"turned on in Chinese over this folder's English verb",
       Language::Chinese,
       {{english + "\\command", "", Command()}},
       true,
       Plus(extension, verb(chinese, Command())),
       line(Language::Chinese, TextId::LineExplorerVerbAdded)},
      {"another installation's English verb stays at a removal",
       Language::Chinese,
       {{english + "\\command", "", kOtherCommand}},
       false,
       Plus(Removed(), Plus({"SystemFileAssociations\\.cod", "SystemFileAssociations\\.cod\\shell"},
                            verb(english, kOtherCommand))),
       line(Language::Chinese, TextId::LineExplorerVerbNotOurs, {"&Send to HX", kOtherCommand})},
      {"another installation's Chinese verb stays beside the English one",
       Language::English,
       {{chinese + "\\command", "", kOtherCommand}},
       true,
       Plus(Plus(extension, verb(english, Command())), verb(chinese, kOtherCommand)),
       line(Language::English, TextId::LineExplorerVerbAdded)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    for (const Before& b : c.before) Put(b.path, b.name, b.data);
    SetLanguage(c.language);
    Press(c.on);
    SetLanguage(Language::Chinese);
    EXPECT_EQ(Tree(), Sorted(c.tree));
    EXPECT_TRUE(Tree(true).empty());
    EXPECT_EQ(form->RichEdit1.Lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(StoredGl(), c.on ? "1" : "0");
  }
  EXPECT_TRUE(asked.empty());
}

// A user who may not write machine-wide gets the verb in his own classes,
// which Explorer merges into HKEY_CLASSES_ROOT for him; the machine-wide
// classes stay as they are, and so does his own association of .cod. Wine
// lets a handle opened for reading create keys below it, which Windows
// refuses; so the machine-wide SystemFileAssociations also refuses writing
// in its own security, which both honour.
TEST_P(ExplorerVerb, RefusedMachineClassesGiveTheVerbToTheUsersOwn) {
  struct Case {
    const char* what;
    std::vector<Before> before;
    std::vector<bool> presses;
    std::vector<std::string> machine, user;  // the trees after the presses
    std::string line;
    const char* gl;
  };
  const std::vector<std::string> refused = {"SystemFileAssociations"};
  const Case cases[] = {
      {"install",
       kAssociation,
       {true},
       Plus(refused, kAssociationTree),
       Installed(),
       kInstalled,
       "1"},
      {"install and remove over the user's association",
       InUsersClasses(kAssociation),
       {true, false},
       refused,
       Plus(Removed(), kAssociationTree),
       kRemoved,
       "0"},
      {"install over the user's verb of a folder the program has left",
       {{kCommandKey, "", kOtherCommand, true}},
       {true},
       refused,
       Installed(),
       kInstalled,
       "1"},
      {"removal of the user's verb",
       {{kCommandKey, "", Command(), true}},
       {false},
       refused,
       Removed(),
       kRemoved,
       "0"},
      {"removal of the user's verb beside another installation's machine-wide",
       {{kCommandKey, "", kOtherCommand}, {kCommandKey, "", Command(), true}},
       {false},
       Plus(refused, kOtherVerb),
       Removed(),
       kOtherLeft,
       "0"},
      {"removal leaves another installation's verb of the user's",
       {{kCommandKey, "", kOtherCommand, true}},
       {false},
       refused,
       Plus(Removed(), kOtherVerb),
       kOtherLeft,
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    for (const Before& b : c.before) Put(b.path, b.name, b.data, b.user);
    MakeReadOnly("SystemFileAssociations");
    RedirectReadOnly();
    form->RichEdit1.Clear();
    form->RichEdit1.AppendLine("earlier output");
    for (bool checked : c.presses) Press(checked);
    EXPECT_EQ(Tree(), Sorted(c.machine));
    EXPECT_EQ(Tree(true), Sorted(c.user));
    EXPECT_EQ(form->RichEdit1.Lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(StoredGl(), c.gl);
  }
  EXPECT_TRUE(asked.empty());
}

TEST_P(ExplorerVerb, RefusedKeyEndsThePressLeavingPaneAndSettingAlone) {
  struct Case {
    const char* what;
    std::vector<Before> before;
    const char* readOnlyKey;                 // machine-wide
    const char* userReadOnlyKey;             // in the user's classes
    std::vector<std::string> machine, user;  // the trees after the press
  };
  const Case cases[] = {
      {"both classes refused",
       kAssociation,
       "SystemFileAssociations",
       "SystemFileAssociations",
       Plus({"SystemFileAssociations"}, kAssociationTree),
       {"SystemFileAssociations"}},
      // What was written before the refused key stays written.
      {"a refused command key of the user's",
       {{kCommandKey, "", kOtherCommand, true}},
       "SystemFileAssociations",
       kCommandKey,
       {"SystemFileAssociations"},
       Plus({"SystemFileAssociations"}, kOtherVerb)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    for (const Before& b : c.before) Put(b.path, b.name, b.data, b.user);
    MakeReadOnly(c.readOnlyKey);
    MakeReadOnly(c.userReadOnlyKey, true);
    RedirectReadOnly();
    WritePrivateProfileStringW(L"guanlian", L"gl", L"7", kwin::Widen(Ini()).c_str());
    form->RichEdit1.Clear();
    form->RichEdit1.AppendLine("earlier output");
    asked.clear();

    Press(true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Failed to create key " + std::string(kCommandKey) + ". " +
                                 kwin::SystemErrorText(ERROR_ACCESS_DENIED) + ".");
    EXPECT_EQ(asked[0].caption, form->Title());
    EXPECT_EQ(asked[0].flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(Tree(), Sorted(c.machine));
    EXPECT_EQ(Tree(true), Sorted(c.user));
    EXPECT_EQ(form->RichEdit1.Lines(), std::vector<std::string>{"earlier output"});
    EXPECT_EQ(StoredGl(), "7");
  }
}

}  // namespace
}  // namespace korvane::testing
