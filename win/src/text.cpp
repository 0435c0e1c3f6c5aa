#include "kwin/text.h"

#include <windows.h>

#include <climits>

#include "korvane/catalogue.h"
#include "korvane/error.h"
#include "korvane/run_report.h"
#include "kwin/handle.h"

namespace kwin {

namespace {

int CheckedSize(std::size_t size) {
  if (size > INT_MAX) throw korvane::Error(korvane::Say(korvane::TextId::ErrorTextTooLong));
  return static_cast<int>(size);
}

bool IsAscii(std::string_view bytes) {
  unsigned char high = 0;
  for (char c : bytes) high |= static_cast<unsigned char>(c);
  return high < 0x80;
}

// Whether the system turns every ASCII byte of the code page into the same
// character, as it does for UTF-8 and the ANSI and OEM code pages (not for
// UTF-7 or EBCDIC): ASCII text in it then needs no conversion, which
// matters for the megabytes a tool may print.
bool KeepsAscii(UINT codePage) {
  if (codePage == CP_UTF8) return true;
  char ascii[128];
  wchar_t wide[128];
  for (int i = 0; i < 128; ++i) ascii[i] = static_cast<char>(i);
  if (MultiByteToWideChar(codePage, 0, ascii, 128, wide, 128) != 128) return false;
  for (int i = 0; i < 128; ++i)
    if (wide[i] != static_cast<wchar_t>(i)) return false;
  return true;
}

std::wstring ToWide(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return {};
  if (IsAscii(bytes) && KeepsAscii(codePage)) return std::wstring(bytes.begin(), bytes.end());
  int size = CheckedSize(bytes.size());
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

std::string FromWide(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return {};
  int size = CheckedSize(wide.size());
  int n = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

// Whether the code page, or the system's one it stands for, is UTF-8.
bool IsUtf8(UINT codePage) {
  if (codePage == CP_ACP) codePage = GetACP();
  if (codePage == CP_OEMCP) codePage = GetOEMCP();
  return codePage == CP_UTF8;
}

}  // namespace

std::wstring Widen(std::string_view utf8) { return ToWide(utf8, CP_UTF8); }

std::string Narrow(std::wstring_view wide) { return FromWide(wide, CP_UTF8); }

std::string FromCodePage(std::string_view bytes, unsigned codePage) {
  if (IsAscii(bytes) && KeepsAscii(codePage)) return std::string(bytes);
  return Narrow(ToWide(bytes, codePage));
}

std::string ToCodePage(std::string_view utf8, unsigned codePage) {
  return FromWide(Widen(utf8), codePage);
}

bool FitsCodePage(std::string_view utf8, unsigned codePage) {
  std::wstring wide = Widen(utf8);
  if (wide.empty()) return true;
  // UTF-8 holds every character; the system takes no replacement
  // flags for it.
  if (IsUtf8(codePage)) return true;
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
  return n > 0 && !lost;
}

std::string SystemErrorText(unsigned long error, std::initializer_list<std::string_view> inserts) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  LocalMemory<wchar_t> message(buffer);
  // The inserts are filled here rather than by the system, which would read
  // as many arguments, of whatever kinds, as the message's sequences ask
  // for, whatever was given.
  std::string text = n == 0 ? std::string() : korvane::TrimSystemReason(Narrow({buffer, n}));
  if (text.empty()) return korvane::UnknownSystemErrorText(error);
  return korvane::FillSystemInserts(text, {inserts.begin(), inserts.size()});
}

}  // namespace kwin
