// Pieces every SQL text builder shares: the dialect of a database kind,
// quoting of values, trimming.
#pragma once

#include <string>
#include <string_view>

namespace tavelo {

enum class Dialect { None, MsSql, MySql };

// "mssql2000/2005/2008/2012/2016" and "mysql-odbc", any letter case.
Dialect DialectOf(std::string_view dbType);

inline constexpr const char* kCrLf = "\r\n";

// A value as a quoted text literal. SQL Server doubles single quotes; MySQL
// also doubles backslashes, which it treats as escapes inside a literal.
std::string Q(std::string_view value, Dialect dialect);
// The inside of Q, for fragments that already end in the opening quote.
std::string Escape(std::string_view value, Dialect dialect);

// Drops control characters and blanks at both ends.
std::string Trim(std::string_view text);
bool IsBlank(std::string_view text);

// Case-insensitive comparison of ASCII texts.
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToUpperAscii(std::string_view text);

}  // namespace tavelo
