#include "db/OdbcText.h"
#include "util/WideText.h"

namespace tavelo::db {

namespace {

SQLWCHAR* Units(std::wstring& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

std::string Utf8Of(const SQLWCHAR* units) { return Utf8FromWide(reinterpret_cast<const wchar_t*>(units)); }

}  // namespace

SQLRETURN DriverConnectText(SQLHDBC dbc, const std::string& connectionText) {
  std::wstring text = WideFromUtf8(connectionText);
  SQLWCHAR out[1024];
  SQLSMALLINT outLength = 0;
  return SQLDriverConnectW(dbc, nullptr, Units(text), static_cast<SQLSMALLINT>(text.size()), out,
                           sizeof out / sizeof *out, &outLength, SQL_DRIVER_NOPROMPT);
}

SQLRETURN ExecDirectText(SQLHSTMT stmt, const std::string& sql) {
  std::wstring text = WideFromUtf8(sql);
  return SQLExecDirectW(stmt, Units(text), static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN DiagRecordText(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT i, std::string& state, SQLINTEGER& native,
                         std::string& message) {
  SQLWCHAR stateText[6] = {0};
  SQLWCHAR messageText[1024] = {0};
  SQLSMALLINT length = 0;
  const SQLRETURN r = SQLGetDiagRecW(type, handle, i, stateText, &native, messageText,
                                     sizeof messageText / sizeof *messageText, &length);
  state = Utf8Of(stateText);
  message = Utf8Of(messageText);
  return r;
}

SQLRETURN ColumnNameText(SQLHSTMT stmt, SQLUSMALLINT column, std::string& name) {
  SQLWCHAR text[256] = {0};
  SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  const SQLRETURN r = SQLDescribeColW(stmt, column, text, sizeof text / sizeof *text, &nameLength, &type, &size,
                                      &digits, &nullable);
  name = Utf8Of(text);
  return r;
}

SQLRETURN ColumnValueText(SQLHSTMT stmt, SQLUSMALLINT column, std::string& value) {
  // The pieces are joined as UTF-16 first: a piece may end inside a surrogate pair.
  std::wstring wide;
  SQLWCHAR buffer[4096];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN r = SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
    if (r == SQL_NO_DATA) break;
    if (!Ok(r)) return r;
    if (indicator == SQL_NULL_DATA) {
      wide.clear();
      break;
    }
    // The piece ends at its terminator. The length the driver reports is not
    // trusted: MariaDB Connector/ODBC 3.1 reports some Chinese texts two
    // bytes short in wide reads, which would drop their last character.
    const std::size_t capacity = sizeof buffer / sizeof *buffer - 1;
    std::size_t units = 0;
    while (units < capacity && buffer[units] != 0) ++units;
    wide.append(reinterpret_cast<const wchar_t*>(buffer), units);
    if (r == SQL_SUCCESS) break;
  }
  value = Utf8FromWide(wide);
  return SQL_SUCCESS;
}

}  // namespace tavelo::db
