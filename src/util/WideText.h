// UTF-8 <-> UTF-16 for the places where the program meets the Windows API
// (WideText_win.cpp; Windows builds only).
#pragma once

#include <string>
#include <string_view>

namespace tavelo {

// A byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

// The message of a Windows error code, as one line of UTF-8.
std::string WindowsErrorText(unsigned long code);

}  // namespace tavelo
