#include "Settings.h"

#include <windows.h>

#include <optional>
#include <string_view>

#include "Files.h"
#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/settings_file.h"
#include "korvane/text.h"
#include "kwin/text.h"

namespace korvane {

namespace {

// Longest value read, with its terminating zero.
constexpr DWORD kValueBuffer = 2048;

// Where the file keeps a setting, and what the user calls it.
struct KeyPlace {
  const char* section;
  const char* key;
  std::optional<TextId> name;  // none: called by its key
};

KeyPlace PlaceOf(SettingKey key) {
  switch (key) {
    case SettingKey::ExplorerVerb:
      return {"guanlian", "gl", TextId::SettingExplorerVerb};
    case SettingKey::HideSystemModules:
      return {"duqucod", "dq", TextId::SettingHideSystemModules};
    case SettingKey::InstallFolder:
      return {"path", "p1", TextId::SettingInstallFolder};
    case SettingKey::CodFolder:
      return {"path", "p2", TextId::SettingCodFolder};
    case SettingKey::ScreenshotFolder:
      return {"path", "p3", TextId::SettingScreenshotFolder};
    case SettingKey::Language:
      return {"ui", "lang", {}};
  }
  return {"", "", {}};
}

std::string SettingName(SettingKey key) {
  KeyPlace place = PlaceOf(key);
  return place.name ? Say(*place.name) : Say(TextId::SettingOther, place.key);
}

// The key's value as the platform's profile functions read it from the
// file, `fallback` when the file lacks it; read into one character more than
// is read whole, so that a longer value shows.
std::wstring ProfileValue(const std::string& file, SettingKey key, const wchar_t* fallback) {
  KeyPlace place = PlaceOf(key);
  std::wstring value(kValueBuffer + 1, L'\0');
  value.resize(GetPrivateProfileStringW(kwin::Widen(place.section).c_str(),
                                        kwin::Widen(place.key).c_str(), fallback, value.data(),
                                        kValueBuffer + 1, kwin::Widen(file).c_str()));
  return value;
}

// UTF-16 bytes, in either order, as UTF-8; nothing when they are not
// UTF-16 text (an odd count, a surrogate without its pair).
std::optional<std::string> FromUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2) return std::nullopt;
  std::wstring wide(bytes.size() / 2, L'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    auto first = static_cast<unsigned char>(bytes[2 * i]);
    auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    wide[i] = static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  if (!wide.empty() &&
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                          nullptr, 0, nullptr, nullptr) == 0)
    return std::nullopt;
  return kwin::Narrow(wide);
}

bool IsUtf8(std::string_view bytes) {
  return bytes.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                                              static_cast<int>(bytes.size()), nullptr, 0) != 0;
}

}  // namespace

std::string Settings::CutValueText(SettingKey key) const {
  return Say(TextId::ErrorSettingCut, SettingName(key), file_, kSettingValueLimit);
}

std::string Settings::Text() const {
  if (!FileExists(file_)) return {};
  std::string bytes = ReadFileOrThrow(file_);
  std::optional<std::string> text;
  const char* encoding = "UTF-8";
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    if (IsUtf8(std::string_view(bytes).substr(3))) text = bytes.substr(3);
  } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    encoding = "UTF-16";
    text = FromUtf16(std::string_view(bytes).substr(2), bytes[0] == '\xFE');
  } else {
    text = kwin::FromCodePage(bytes, CP_ACP);
  }
  if (!text) throw Error(Say(TextId::ErrorSettingsEncoding, file_, encoding));
  return *text;
}

std::optional<std::string> Settings::Read(SettingKey key) const {
  std::wstring value = ProfileValue(file_, key, L"");
  // Only a missing key gives either fallback back: one that holds nothing,
  // or "0", gives the same with both.
  if (value.empty() && ProfileValue(file_, key, L"0") == L"0") return std::nullopt;
  if (value.size() > kSettingValueLimit) value.resize(kSettingValueLimit);
  return kwin::Narrow(value);
}

bool Settings::IsCut(SettingKey key) const {
  return ProfileValue(file_, key, L"").size() > kSettingValueLimit;
}

void Settings::Check(SettingKey key, const std::string& value) const {
  Text();
  std::string problem = SettingValueProblem(value);
  if (problem.empty() && !kwin::FitsCodePage(value, CP_ACP))
    problem = Say(TextId::ProblemNotInCodePage);
  if (!problem.empty())
    throw Error(Say(TextId::ErrorSettingValue, SettingName(key), FirstCharacters(value, 60),
                    problem, file_));
  CheckNotCut(key, value);
}

void Settings::CheckNotCut(SettingKey key, const std::string& value) const {
  // The cut value as read, or as a field shows it stripped.
  if (std::string cut = Read(key).value_or(""); IsCut(key) && (value == cut || value == Strip(cut)))
    throw Error(Say(TextId::ErrorSettingCutNotSaved, CutValueText(key), SettingName(key)));
}

void Settings::Write(SettingKey key, const std::string& value) const {
  Check(key, value);
  KeyPlace place = PlaceOf(key);
  if (!WritePrivateProfileStringW(kwin::Widen(place.section).c_str(),
                                  kwin::Widen(place.key).c_str(), kwin::Widen(value).c_str(),
                                  kwin::Widen(file_).c_str()))
    throw Error(
        Say(TextId::ErrorUnableToWriteBecause, file_, kwin::SystemErrorText(GetLastError())));
  // A write can fail unseen (a full disk): only what the file now holds counts.
  std::optional<std::string> stored;
  if (FileExists(file_)) stored = IniValue(Text(), place.section, place.key);
  if (stored != value) {
    // The platform's copy of the file holds the value the disk does not:
    // dropped, so that reads and the next write go by the file.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, kwin::Widen(file_).c_str());
    throw Error(Say(TextId::ErrorSettingNotWritten, SettingName(key), file_));
  }
}

}  // namespace korvane
