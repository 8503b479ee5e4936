// Texts across the ODBC API, one place per system: UTF-8 through the narrow
// functions on Linux (unixODBC; the connection asks the driver for UTF-8),
// UTF-16 through the wide (W) functions of odbc32 on Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace tavelo::db {

SQLRETURN DriverConnectText(SQLHDBC dbc, const std::string& connectionText);
SQLRETURN ExecDirectText(SQLHSTMT stmt, const std::string& sql);
// Diagnostic record i of handle; SQL_NO_DATA past the last one.
SQLRETURN DiagRecordText(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT i, std::string& state, SQLINTEGER& native,
                         std::string& message);
SQLRETURN ColumnNameText(SQLHSTMT stmt, SQLUSMALLINT column, std::string& name);
// The whole value of a column of the current row as text (NULL as empty
// text); the SQLRETURN of the call that failed otherwise.
SQLRETURN ColumnValueText(SQLHSTMT stmt, SQLUSMALLINT column, std::string& value);

inline bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

}  // namespace tavelo::db
