/*
 * Carries texts across the narrow ODBC functions as UTF-8 bytes. Inputs are copied into mutable
 * strings, because these functions take non-const SQLCHAR pointers. Names and diagnostic messages
 * are read into fixed buffers of 256 and 1024 bytes.
 */
#include "db/OdbcText.h"

namespace tavelo::db {

SQLRETURN DriverConnectText(SQLHDBC dbc, const std::string& connectionText) {
  // A copy, because the API takes a non-const pointer.
  std::string text = connectionText;
  // The completed connection string the driver writes here is never read.
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  return SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLSMALLINT>(text.size()),
                          out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
}

SQLRETURN ExecDirectText(SQLHSTMT stmt, const std::string& sql) {
  std::string text = sql;
  return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN DiagRecordText(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT i, std::string& state, SQLINTEGER& native,
                         std::string& message) {
  // Six bytes: the five-character SQLSTATE and its terminator.
  SQLCHAR stateText[6] = {0};
  SQLCHAR messageText[1024] = {0};
  SQLSMALLINT length = 0;
  const SQLRETURN r = SQLGetDiagRec(type, handle, i, stateText, &native, messageText, sizeof messageText, &length);
  state = reinterpret_cast<char*>(stateText);
  message = reinterpret_cast<char*>(messageText);
  return r;
}

SQLRETURN ColumnNameText(SQLHSTMT stmt, SQLUSMALLINT column, std::string& name) {
  SQLCHAR text[256] = {0};
  SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  const SQLRETURN r = SQLDescribeCol(stmt, column, text, sizeof text, &nameLength, &type, &size, &digits, &nullable);
  name = reinterpret_cast<char*>(text);
  return r;
}

SQLRETURN ColumnValueText(SQLHSTMT stmt, SQLUSMALLINT column, std::string& value) {
  value.clear();
  char buffer[4096];
  // Reads in pieces while SQLGetData returns SQL_SUCCESS_WITH_INFO. Example: a 10000-byte value
  // comes as 4095, then 4095, then 1810 with SQL_SUCCESS. SQL_NO_DATA after the last piece also
  // ends the loop.
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN r = SQLGetData(stmt, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
    if (r == SQL_NO_DATA) break;
    if (!Ok(r)) return r;
    if (indicator == SQL_NULL_DATA) {
      value.clear();
      break;
    }
    // A full buffer holds sizeof-1 bytes and the terminator; a shorter piece is the last one.
    std::size_t piece = (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer))
                            ? sizeof buffer - 1
                            : static_cast<std::size_t>(indicator);
    value.append(buffer, piece);
    if (r == SQL_SUCCESS) break;
  }
  return SQL_SUCCESS;
}

}  // namespace tavelo::db
