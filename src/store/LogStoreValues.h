// Values as the log tables can hold them. A log row records an upload the
// platform has already accepted; if one odd ERP value made its insert fail,
// the whole upload would be rolled back and sent again every cycle without
// ever being recorded. So each value is fitted to its column instead:
// - text: byte sequences that are not UTF-8 become '?', and so do characters
//   outside the Basic Multilingual Plane (emoji) on SQL Server, whose varchar
//   columns hold GBK; the MySQL tables are utf8mb4 and keep every character.
//   The text is cut to the column's length, never inside a character
//   (characters on MySQL; bytes on SQL Server, where a character beyond ASCII
//   takes two);
// - numbers: a value that is not a plain decimal number the column can hold
//   (empty, text, too many integer digits) is stored as NULL.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "model/SqlText.h"

namespace tavelo::store {

namespace detail {

// Length of the well-formed UTF-8 sequence starting at s[i] (1 to 4 bytes;
// up to 3 when astral is false); 0 when the bytes there are not such a sequence.
inline std::size_t Utf8Char(std::string_view s, std::size_t i, bool astral) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const auto cont = [&](std::size_t k) { return k < s.size() && (at(k) & 0xC0) == 0x80; };
  const unsigned char c = at(i);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(i + 1) || !cont(i + 2)) return 0;
    const unsigned char c1 = at(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (astral && c >= 0xF0 && c <= 0xF4) {
    if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    const unsigned char c1 = at(i + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;  // overlong
    if (c == 0xF4 && c1 > 0x8F) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

// Length of the (possibly invalid) sequence to replace by one '?'.
inline std::size_t SkipOne(std::string_view s, std::size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = 1;
  if (c >= 0xF0 && c <= 0xF4) {
    while (n < 4 && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  }
  return n;
}

}  // namespace detail

// The text as a column of `size` can store it (see above), unquoted.
inline std::string FitText(std::string_view value, int size, Dialect dialect) {
  std::string out;
  int used = 0;
  for (std::size_t i = 0; i < value.size();) {
    std::size_t n = detail::Utf8Char(value, i, dialect == Dialect::MySql);
    std::string_view piece = value.substr(i, n);
    if (n == 0) {
      n = detail::SkipOne(value, i);
      piece = "?";
    }
    const int cost = dialect == Dialect::MsSql && piece.size() > 1 ? 2 : 1;
    if (used + cost > size) break;
    used += cost;
    out += piece;
    i += n;
  }
  return out;
}

inline std::string TextLiteral(std::string_view value, int size, Dialect dialect) {
  return Q(FitText(value, size, dialect), dialect);
}

// Optional sign, digits with at most one point, at least one digit, and no
// more integer digits (leading zeros aside) than the column has.
inline bool IsDecimalText(std::string_view t, int precision, int scale) {
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  int integerDigits = 0, digits = 0;
  bool point = false, leading = true;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.') {
      if (point) return false;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    ++digits;
    if (point) continue;
    if (leading && c == '0') continue;
    leading = false;
    ++integerDigits;
  }
  return digits > 0 && integerDigits <= precision - scale;
}

// A numeric(precision, scale) value: the trimmed number quoted, or NULL.
inline std::string DecimalLiteral(std::string_view value, int precision, int scale, Dialect dialect) {
  const std::string t = Trim(value);
  return IsDecimalText(t, precision, scale) ? Q(t, dialect) : "NULL";
}

// An int value: a whole number within the 32-bit range quoted, or NULL.
inline std::string IntegerLiteral(std::string_view value, Dialect dialect) {
  const std::string t = Trim(value);
  const char* begin = t.data() + (!t.empty() && t[0] == '+' ? 1 : 0);
  long long n = 0;
  const auto [ptr, ec] = std::from_chars(begin, t.data() + t.size(), n);
  const bool ok = !t.empty() && ec == std::errc() && ptr == t.data() + t.size() && n >= -2147483648LL &&
                  n <= 2147483647LL;
  return ok ? Q(t, dialect) : "NULL";
}

}  // namespace tavelo::store
