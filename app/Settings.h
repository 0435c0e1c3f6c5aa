#pragma once
// The settings file, <app>ini\set.ini: read and written one key at a time
// through the platform's profile functions and never cached, over the rules
// of what the file can hold (korvane/settings_file.h).

#include <optional>
#include <string>

namespace korvane {

// The keys of the file, each in its section: "gl" of "guanlian", "dq" of
// "duqucod", "p1", "p2" and "p3" of "path", "lang" of "ui".
enum class SettingKey {
  ExplorerVerb,
  HideSystemModules,
  InstallFolder,
  CodFolder,
  ScreenshotFolder,
  Language,
};

class Settings {
 public:
  explicit Settings(std::string file) : file_(std::move(file)) {}

  const std::string& File() const { return file_; }

  // ---- each setting by what it means ----
  // Whether the Explorer verb is installed: the file says "1" exactly.
  bool ExplorerVerb() const { return Read(SettingKey::ExplorerVerb) == "1"; }
  void WriteExplorerVerb(bool installed) const { WriteFlag(SettingKey::ExplorerVerb, installed); }
  // Whether a read of the module list hides the system modules: "1" exactly.
  bool HideSystemModules() const { return Read(SettingKey::HideSystemModules) == "1"; }
  void WriteHideSystemModules(bool hide) const { WriteFlag(SettingKey::HideSystemModules, hide); }
  // The folder chosen last for installing; nothing before the first choice.
  std::optional<std::string> InstallFolder() const { return Read(SettingKey::InstallFolder); }
  // The COD save folder or the screenshot folder as the file keeps it, "0"
  // (the folder a fresh file has always shown) when the file has none.
  std::string Folder(SettingKey key) const { return Read(key).value_or("0"); }
  // The setting that forces korvane's language (korvane/language.h), as
  // ChooseLanguage takes it.
  std::optional<std::string> LanguageSetting() const { return Read(SettingKey::Language); }

  // ---- any key ----
  // The key's value, nothing when the file, the section or the key is
  // missing; a value longer than a read returns whole is cut to its first
  // kSettingValueLimit characters.
  std::optional<std::string> Read(SettingKey key) const;
  // Whether the file holds the key with a value longer than a read returns
  // whole.
  bool IsCut(SettingKey key) const;
  // Refuses, naming the setting, a value the file cannot hold exactly, a
  // file in an encoding korvane cannot read, and the cut read of a value too
  // long to read whole (so that it is never written back cut).
  void Check(SettingKey key, const std::string& value) const;
  // Refuses the cut read of a value too long to read whole, naming the
  // setting.
  void CheckNotCut(SettingKey key, const std::string& value) const;
  // Checks the value, writes it, and fails unless the file then holds it:
  // with "Unable to write to <file>. <system reason>" when the platform
  // refuses the write.
  void Write(SettingKey key, const std::string& value) const;
  // What the start and a save say of a value too long to be read whole.
  std::string CutValueText(SettingKey key) const;

 private:
  // A yes-or-no setting as the file keeps it: "1" or "0".
  void WriteFlag(SettingKey key, bool on) const { Write(key, on ? "1" : "0"); }
  // The file's text as the platform's profile functions read it: after a
  // byte-order mark in UTF-8 or UTF-16 (either order), else in the ANSI code
  // page; empty when there is no file. Fails naming the file when its bytes
  // are not text in the encoding its mark names.
  std::string Text() const;

  std::string file_;
};

}  // namespace korvane
