/*
 * Shared text helpers: the dialect is chosen by its name, values are quoted by doubling quotes,
 * and trimming and blank tests treat every byte up to the space as blank.
 */
#include "model/SqlText.h"

#include <array>
#include <cctype>

namespace tavelo {

Dialect DialectOf(std::string_view dbType) {
  static const std::array<const char*, 5> kMsSql = {"mssql2000", "mssql2005", "mssql2008", "mssql2012", "mssql2016"};
  for (const char* kind : kMsSql)
    if (EqualsNoCase(dbType, kind)) return Dialect::MsSql;
  if (EqualsNoCase(dbType, "mysql-odbc")) return Dialect::MySql;
  // Any other name, the empty one included, gives Dialect::None, which Escape treats like SQL
  // Server.
  return Dialect::None;
}

std::string Escape(std::string_view value, Dialect dialect) {
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    // Example: O'Brien becomes O''Brien, and Q wraps it as 'O''Brien'.
    if (c == '\'') out += '\'';
    else if (c == '\\' && dialect == Dialect::MySql) out += '\\';
    out += c;
  }
  return out;
}

std::string Q(std::string_view value, Dialect dialect) { return "'" + Escape(value, dialect) + "'"; }

std::string Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

bool IsBlank(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Texts of different lengths are unequal at once. Otherwise each byte is compared through
  // std::tolower in the current C locale.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace tavelo
