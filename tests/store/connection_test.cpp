/*
 * Checks how an ERP descriptor becomes an OLE DB connection string, an ODBC connection string, and
 * the helper queries for listing databases, naming the current database and reading server time.
 * SQL Server kinds branch on login type: "1" adds user and password, "0" uses Windows
 * authentication, and any other value yields an empty string. MySQL kinds use the descriptor's
 * address as a data source name and ignore login, user, password and port. Unknown kinds get empty
 * text from every builder.
 */
#include <gtest/gtest.h>

#include "store/Connection.h"

namespace tavelo {
namespace {

// The fields are filled in the same order as the connection pieces they feed, so each case reads
// left to right.
TTaveloErp Erp(const char* dbType, const char* login, const char* ip, const char* port, const char* user,
               const char* pwd, const char* name) {
  TTaveloErp e;
  e.dbType = dbType;
  e.dbLoginType = login;
  e.dbIp = ip;
  e.dbPort = port;
  e.dbUser = user;
  e.dbPwd = pwd;
  e.dbName = name;
  return e;
}

// These fixed heads and tail bracket the variable pieces; the tail is appended only for login type
// "1".
const std::string kWindowsHead = "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;";
const std::string kLoginHead = "Provider=SQLOLEDB.1;Persist Security Info=true;";
const std::string kLoginTail = ";Use Procedure for Prepare=1;Auto Translate=True;Packet Size=4096";
const std::string kMySqlHead = "Provider=MSDASQL.1;Persist Security Info=False;";

TEST(BuildConnectionString, PiecesByKindAndLogin) {
  struct Case {
    TTaveloErp erp;
    std::string expected;
  };
  // A port is appended after a comma, and a blank one of only spaces is dropped. An empty
  // catalogue is omitted, yet "Password=" stays even when the password is empty.
  const Case cases[] = {
      {Erp("mssql2000", "1", "192.168.1.10", "1433", "sa", "x", "hydee"),
       kLoginHead + "Data Source=192.168.1.10,1433;User ID=sa;Password=x;Initial Catalog=hydee" + kLoginTail},
      {Erp("mssql2008", "0", "srv", "", "", "", ""), kWindowsHead + "Data Source=srv"},
      {Erp("mssql2005", "0", "srv\\inst", "   ", "u", "p", "db"), kWindowsHead + "Data Source=srv\\inst;Initial Catalog=db"},
      {Erp("MSSQL2008", "0", "srv", "1433", "", "", "db"), kWindowsHead + "Data Source=srv,1433;Initial Catalog=db"},
      {Erp("mssql2012", "1", "srv", "", "sa", "", "db"), kLoginHead + "Data Source=srv;User ID=sa;Password=;Initial Catalog=db" + kLoginTail},
      {Erp("mssql2016", "1", "srv", "", "sa", "", ""), kLoginHead + "Data Source=srv;User ID=sa;Password=" + kLoginTail},
      // Values go in unchanged, as the installed base wrote them.
      {Erp("mssql2000", "1", "srv", "", "sa", "a;b=c", ""), kLoginHead + "Data Source=srv;User ID=sa;Password=a;b=c" + kLoginTail},
      {Erp("mssql2000", "2", "srv", "", "sa", "x", "db"), ""},
      {Erp("mysql-odbc", "1", "odbcMysql", "3306", "root", "secret", "erp"), kMySqlHead + "Data Source=odbcMysql;Initial Catalog=erp"},
      {Erp("MySQL-ODBC", "0", "odbcMysql", "", "", "", ""), kMySqlHead + "Data Source=odbcMysql"},
      {Erp("oracle", "1", "srv", "1", "u", "p", "d"), ""},
      {Erp("", "1", "srv", "1", "u", "p", "d"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.erp.dbType + "/" + c.erp.dbLoginType);
    EXPECT_EQ(BuildConnectionString(c.erp), c.expected);
  }
}

TEST(ConnectionQueries, TextsByDialect) {
  TTaveloErp ms, my, other;
  ms.dbType = "mssql2000";
  my.dbType = "mysql-odbc";
  other.dbType = "oracle";
  EXPECT_EQ(DatabaseListSql(ms),
            "SELECT name FROM Master.dbo.SysDatabases where dbid > 4 and name<>'ReportServer' and "
            "name<>'ReportServerTempDB' ORDER BY  Name");
  EXPECT_EQ(DatabaseListSql(my),
            "SELECT schema_name as name FROM information_schema.schemata where schema_name<>'information_schema' "
            "ORDER BY schema_name");
  EXPECT_EQ(CurrentDatabaseSql(ms),
            "SELECT name FROM Master.dbo.SysDatabases where dbId=(Select dbid From master..sysprocesses Where spid = "
            "@@spid) ORDER BY  Name");
  EXPECT_EQ(CurrentDatabaseSql(my), " select DATABASE() NAME ");
  EXPECT_EQ(ServerTimeSql(ms), " SELECT getdate() ");
  EXPECT_EQ(ServerTimeSql(my), " SELECT sysdate() ");
  // Concatenating all four results checks in one assertion that an unknown kind yields empty text
  // from every builder.
  EXPECT_EQ(DatabaseListSql(other) + CurrentDatabaseSql(other) + ServerTimeSql(other) + BuildConnectionString(other), "");
}

// The driver name decides the port form. With FreeTDS the port goes in a separate PORT= keyword
// and ClientCharset=UTF-8 is added; with the other drivers the port follows the server after a
// comma.
TEST(OdbcConnectionString, CarriesTheSameSettingsToTheDriver) {
  struct Case {
    TTaveloErp erp;
    OdbcOptions options;
    std::string expected;
  };
  OdbcOptions freeTds{"FreeTDS"};
  OdbcOptions msDriver{"ODBC Driver 18 for SQL Server"};
  OdbcOptions windowsDriver{"SQL Server"};
  // A value with ';' or '}' is wrapped in braces, and a '}' inside is doubled: "a}b" becomes
  // {a}}b}. Login type "3" gives an empty string, as for the OLE DB builder.
  const Case cases[] = {
      {Erp("mssql2000", "1", "192.168.1.10", "1433", "sa", "x", "hydee"), freeTds,
       "DRIVER=FreeTDS;SERVER=192.168.1.10;PORT=1433;UID=sa;PWD=x;DATABASE=hydee;ClientCharset=UTF-8;"},
      {Erp("mssql2008", "0", "srv\\inst", " ", "", "", ""), freeTds,
       "DRIVER=FreeTDS;SERVER=srv\\inst;Trusted_Connection=Yes;ClientCharset=UTF-8;"},
      {Erp("mssql2008", "1", "srv", "1433", "sa", "x", "db"), msDriver,
       "DRIVER=ODBC Driver 18 for SQL Server;SERVER=srv,1433;UID=sa;PWD=x;DATABASE=db;"},
      // The driver every Windows has: Windows authentication, port after a comma.
      {Erp("mssql2008", "0", "srv\\inst", "", "", "", "hydee"), windowsDriver,
       "DRIVER=SQL Server;SERVER=srv\\inst;Trusted_Connection=Yes;DATABASE=hydee;"},
      {Erp("mssql2000", "1", "10.0.0.5", "1433", "sa", "x", "db"), windowsDriver,
       "DRIVER=SQL Server;SERVER=10.0.0.5,1433;UID=sa;PWD=x;DATABASE=db;"},
      // A value holding ';' or braces is braced, so it cannot add keywords.
      {Erp("mssql2000", "1", "srv", "", "sa", "p;DATABASE=master", "db"), freeTds,
       "DRIVER=FreeTDS;SERVER=srv;UID=sa;PWD={p;DATABASE=master};DATABASE=db;ClientCharset=UTF-8;"},
      {Erp("mssql2000", "1", "srv", "", "sa", "a}b", ""), freeTds,
       "DRIVER=FreeTDS;SERVER=srv;UID=sa;PWD={a}}b};ClientCharset=UTF-8;"},
      {Erp("mssql2000", "3", "srv", "", "sa", "x", ""), freeTds, ""},
      {Erp("mysql-odbc", "1", "odbcMysql", "3306", "root", "secret", "erp"), {}, "DSN=odbcMysql;DATABASE=erp;CHARSET=utf8mb4;"},
      {Erp("mysql-odbc", "0", "odbcMysql", "", "", "", ""), {}, "DSN=odbcMysql;CHARSET=utf8mb4;"},
      {Erp("db2", "1", "x", "", "", "", ""), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(OdbcConnectionString(c.erp, c.options), c.expected);
  }
}

// Which driver is the default depends on the build platform, so only one branch is compiled and
// checked.
TEST(OdbcConnectionString, DefaultDriverIsTheSystems) {
#ifdef _WIN32
  EXPECT_EQ(OdbcOptions{}.sqlServerDriver, "SQL Server");
#else
  EXPECT_EQ(OdbcOptions{}.sqlServerDriver, "FreeTDS");
#endif
}

}  // namespace
}  // namespace tavelo
