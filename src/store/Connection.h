// Database kinds: connection texts and the small queries that list databases
// and test a connection.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

// The connection text users and support know (OLE DB style); kept verbatim.
std::string BuildConnectionString(TTaveloErp erp);
std::string DatabaseListSql(TTaveloErp erp);
std::string CurrentDatabaseSql(TTaveloErp erp);
std::string ServerTimeSql(TTaveloErp erp);

// The ODBC driver for the SQL Server kinds when the settings name none:
// FreeTDS on Linux; on Windows the "SQL Server" driver every Windows has.
#ifdef _WIN32
inline constexpr const char* kDefaultSqlServerDriver = "SQL Server";
#else
inline constexpr const char* kDefaultSqlServerDriver = "FreeTDS";
#endif

struct OdbcOptions {
  std::string sqlServerDriver = kDefaultSqlServerDriver;  // name of the ODBC driver for SQL Server kinds
};

// The same server, port, login, password and database as
// BuildConnectionString, as an ODBC connection text for unixODBC. Values
// are braced where ';' or braces would otherwise change the text.
std::string OdbcConnectionString(TTaveloErp erp, const OdbcOptions& options = {});

// Keyword=value with the value braced when it needs to be.
std::string OdbcAttribute(const std::string& keyword, const std::string& value);

}  // namespace tavelo
