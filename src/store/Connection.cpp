/*
 * Turns the ERP settings record into connection texts, one OLE DB style and one ODBC, and into
 * small probe queries that list user databases, name the current database and read the server
 * clock. Every function branches on DialectOf(erp.dbType), and the None dialect gives the empty
 * text. OdbcConnectionString writes each attribute through OdbcAttribute, so a value that carries
 * separators is braced instead of splitting the text.
 */
#include "store/Connection.h"

#include "model/SqlText.h"

namespace tavelo {

std::string BuildConnectionString(TTaveloErp erp) {
  std::string s;
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      // Login type "0" uses Windows integrated security and "1" a user and password. Any other
      // value leaves s empty, so an empty text also means an unknown login type.
      if (erp.dbLoginType == "0") {
        s = "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;";
        s += "Data Source=" + erp.dbIp;
        // A port is joined to the host with a comma: dbIp "srv" and dbPort "1433" give "Data
        // Source=srv,1433". A blank port leaves the host alone.
        if (!IsBlank(erp.dbPort)) s += "," + erp.dbPort;
        if (!erp.dbName.empty()) s += ";Initial Catalog=" + erp.dbName;
      } else if (erp.dbLoginType == "1") {
        s = "Provider=SQLOLEDB.1;Persist Security Info=true;";
        s += "Data Source=" + erp.dbIp;
        if (!IsBlank(erp.dbPort)) s += "," + erp.dbPort;
        s += ";User ID=" + erp.dbUser + ";Password=" + erp.dbPwd;
        if (!erp.dbName.empty()) s += ";Initial Catalog=" + erp.dbName;
        s += ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096";
      }
      break;
    case Dialect::MySql:
      // MySQL goes through the OLE DB provider for ODBC, with dbIp as the data source. Port, user
      // and password are not written here.
      s = "Provider=MSDASQL.1;Persist Security Info=False;";
      s += "Data Source=" + erp.dbIp;
      if (!erp.dbName.empty()) s += ";Initial Catalog=" + erp.dbName;
      break;
    case Dialect::None:
      break;
  }
  return s;
}

std::string DatabaseListSql(TTaveloErp erp) {
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      // A dbid above 4 skips the SQL Server system databases, and the two reporting databases are
      // excluded by name.
      return "SELECT name FROM Master.dbo.SysDatabases where dbid > 4 and name<>'ReportServer' and "
             "name<>'ReportServerTempDB' ORDER BY  Name";
    case Dialect::MySql:
      return "SELECT schema_name as name FROM information_schema.schemata where schema_name<>'information_schema' "
             "ORDER BY schema_name";
    case Dialect::None:
      break;
  }
  return {};
}

std::string CurrentDatabaseSql(TTaveloErp erp) {
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      return "SELECT name FROM Master.dbo.SysDatabases where dbId=(Select dbid From master..sysprocesses Where spid = "
             "@@spid) ORDER BY  Name";
    case Dialect::MySql:
      return " select DATABASE() NAME ";
    case Dialect::None:
      break;
  }
  return {};
}

std::string ServerTimeSql(TTaveloErp erp) {
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      return " SELECT getdate() ";
    case Dialect::MySql:
      return " SELECT sysdate() ";
    case Dialect::None:
      break;
  }
  return {};
}

// A value is braced when it contains ';', '{', '}' or '=', or has a leading or trailing space;
// inside the braces each '}' is doubled. For example, PWD with the value a;b} gives
// "PWD={a;b}}};", while an empty value gives "PWD=;".
std::string OdbcAttribute(const std::string& keyword, const std::string& value) {
  bool needsBraces = value.find_first_of(";{}=") != std::string::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!needsBraces) return keyword + "=" + value + ";";
  std::string braced = "{";
  for (char c : value) {
    if (c == '}') braced += '}';
    braced += c;
  }
  return keyword + "=" + braced + "};";
}

std::string OdbcConnectionString(TTaveloErp erp, const OdbcOptions& options) {
  std::string s;
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql: {
      if (erp.dbLoginType != "0" && erp.dbLoginType != "1") return {};
      // FreeTDS is recognised by that word anywhere in the driver name. It takes the port as a
      // separate PORT attribute; other drivers take "host,port" in SERVER.
      const bool freeTds = options.sqlServerDriver.find("FreeTDS") != std::string::npos;
      const std::string port = Trim(erp.dbPort);
      s = OdbcAttribute("DRIVER", options.sqlServerDriver);
      if (freeTds) {
        s += OdbcAttribute("SERVER", erp.dbIp);
        if (!port.empty()) s += OdbcAttribute("PORT", port);
      } else {
        s += OdbcAttribute("SERVER", port.empty() ? erp.dbIp : erp.dbIp + "," + port);
      }
      if (erp.dbLoginType == "0") {
        s += "Trusted_Connection=Yes;";
      } else {
        s += OdbcAttribute("UID", erp.dbUser);
        s += OdbcAttribute("PWD", erp.dbPwd);
      }
      if (!erp.dbName.empty()) s += OdbcAttribute("DATABASE", erp.dbName);
      if (freeTds) s += "ClientCharset=UTF-8;";
      break;
    }
    case Dialect::MySql:
      s = OdbcAttribute("DSN", erp.dbIp);
      if (!erp.dbName.empty()) s += OdbcAttribute("DATABASE", erp.dbName);
      s += "CHARSET=utf8mb4;";
      break;
    case Dialect::None:
      break;
  }
  return s;
}

}  // namespace tavelo
