#pragma once
// The settings file, <app>ini\set.ini: read and written one key at a time
// through the platform's profile functions and never cached, over the rules
// of what the file can hold (korvane/settings_file.h).

#include <string>

namespace korvane {

class Settings {
 public:
  explicit Settings(std::string file) : file_(std::move(file)) {}

  const std::string& File() const { return file_; }

  // The key's value, "0" when the file, the section or the key is missing;
  // a value longer than a read returns whole is cut to its first
  // kSettingValueLimit characters.
  std::string Read(const std::string& section, const std::string& key) const;
  // Whether the file holds the key with a value longer than a read returns
  // whole.
  bool IsCut(const std::string& section, const std::string& key) const;
  // Refuses, naming the setting, a value the file cannot hold exactly, a
  // file in an encoding korvane cannot read, and the cut read of a value too
  // long to read whole (so that it is never written back cut).
  void Check(const std::string& section, const std::string& key, const std::string& value) const;
  // Refuses the cut read of a value too long to read whole, naming the
  // setting.
  void CheckNotCut(const std::string& section, const std::string& key,
                   const std::string& value) const;
  // Checks the value, writes it, and fails unless the file then holds it:
  // with "Unable to write to <file>. <system reason>" when the platform
  // refuses the write.
  void Write(const std::string& section, const std::string& key, const std::string& value) const;
  // What the start and a save say of a value too long to be read whole.
  std::string CutValueText(const std::string& key) const;
  // The key "lang" of section "ui", which forces the language korvane
  // speaks (korvane/language.h), as Read gives it.
  std::string LanguageSetting() const { return Read("ui", "lang"); }

 private:
  // The file's text as the platform's profile functions read it: after a
  // byte-order mark in UTF-8 or UTF-16 (either order), else in the ANSI code
  // page; empty when there is no file. Fails naming the file when its bytes
  // are not text in the encoding its mark names.
  std::string Text() const;

  std::string file_;
};

}  // namespace korvane
