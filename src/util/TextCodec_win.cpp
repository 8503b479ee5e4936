// GBK through the Windows code page 936. The conversions go one character
// at a time where the text holds something GBK cannot say, so that each such
// character becomes exactly one '?', as with iconv on Linux.
#include <windows.h>

#include <algorithm>

#include "util/TextCodec.h"

namespace tavelo {

namespace {

constexpr UINT kGbk = 936;

// Length of the UTF-8 sequence that starts with lead, 1 for a stray byte.
std::size_t Utf8Length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Bytes of the bad sequence at text: the lead and the continuation bytes
// that follow it, as many as the lead announces.
std::size_t BadUtf8Length(std::string_view text) {
  const std::size_t announced = Utf8Length(static_cast<unsigned char>(text[0]));
  std::size_t n = 1;
  while (n < announced && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// The code point of a well-formed UTF-8 sequence at text[0..n), or -1.
long DecodeUtf8(std::string_view text, std::size_t n) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (n > text.size()) return -1;
  if (n == 1) return byte(0) < 0x80 ? byte(0) : -1;
  long cp = byte(0) & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  static const long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

void AppendUtf16(std::wstring& out, long cp) {
  if (cp < 0x10000) {
    out += static_cast<wchar_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (cp >> 10));
    out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  }
}

// GBK bytes of one character (one or two UTF-16 units); false when GBK has none.
bool EncodeGbk(const wchar_t* units, int count, std::string& out) {
  char bytes[8];
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, units, count, bytes, sizeof bytes, nullptr,
                                    &usedDefault);
  if (n <= 0 || usedDefault) return false;
  out.append(bytes, static_cast<std::size_t>(n));
  return true;
}

// UTF-16 of one GBK character; false when the bytes are not one.
bool DecodeGbk(const char* bytes, int count, std::wstring& out) {
  wchar_t units[4];
  const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, count, units, 4);
  if (n <= 0) return false;
  out.append(units, static_cast<std::size_t>(n));
  return true;
}

std::string Utf8Of(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const std::size_t n = Utf8Length(lead);
    const long cp = DecodeUtf8(utf8.substr(i), n);
    i += cp >= 0 ? n : BadUtf8Length(utf8.substr(i));
    std::wstring units;
    if (cp >= 0) AppendUtf16(units, cp);
    if (cp < 0 || !EncodeGbk(units.data(), static_cast<int>(units.size()), out)) out += '?';
  }
  return out;
}

std::string GbkToUtf8(std::string_view gbk) {
  std::wstring wide;
  wide.reserve(gbk.size());
  std::size_t i = 0;
  while (i < gbk.size()) {
    const unsigned char lead = static_cast<unsigned char>(gbk[i]);
    if (lead < 0x80) {
      wide += static_cast<wchar_t>(lead);
      ++i;
      continue;
    }
    // 0x80 is the euro sign, alone; 0xFF is nothing.
    const bool isLead = lead >= 0x81 && lead <= 0xFE;
    if (lead == 0x80)
      wide += L'\x20AC';
    else if (!isLead || i + 1 >= gbk.size() || !DecodeGbk(gbk.data() + i, 2, wide))
      wide += L'?';
    i += isLead ? std::min<std::size_t>(2, gbk.size() - i) : 1;
  }
  return Utf8Of(wide);
}

}  // namespace tavelo
