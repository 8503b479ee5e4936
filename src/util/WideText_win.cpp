/*
 * Converts text between UTF-8 and UTF-16 for Windows API calls, and turns a Windows error code
 * into a one-line UTF-8 message. Each conversion calls the Windows converter twice: once with no
 * buffer to learn the output length, then again to fill a string of exactly that length.
 */
#include "util/WideText.h"

#include <windows.h>

namespace tavelo {

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  // With a null output buffer the call only returns the number of UTF-16 units needed; a failed
  // call returns 0, which leaves the result empty.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  // A zero input length is an error for these conversion calls, so empty input returns early.
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string WindowsErrorText(unsigned long code) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the pointer argument, hence the cast of &buffer; LocalFree releases it below.
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n ? Utf8FromWide(std::wstring_view(buffer, n)) : std::string();
  if (buffer) LocalFree(buffer);
  // System messages end in a period and CR LF, so "Access is denied.\r\n" for code 5 becomes
  // "Access is denied (5)"; line breaks inside the text stay.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  if (text.empty()) text = "Windows error";
  return text + " (" + std::to_string(code) + ")";
}

}  // namespace tavelo
