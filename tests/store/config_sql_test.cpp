/*
 * Checks the text of the configuration load and save statements for each database dialect,
 * compared byte for byte. Two helpers build descriptors and rows with only the fields these
 * builders read. SQL Server kinds get one insert-or-update batch, and the dialect name is matched
 * case-insensitively. The MySQL kind instead gets one statement per prepare step: 1 selects, 101
 * updates and 201 inserts. Every other kind or step yields an empty string.
 */
#include <gtest/gtest.h>

#include "store/ConfigSql.h"

namespace tavelo {
namespace {

// Only the database kind and the prepare step are set; the builders under test choose their text
// from these two fields.
TTaveloErp Kind(const char* dbType, const char* step = "") {
  TTaveloErp e;
  e.dbType = dbType;
  e.prepareStep = step;
  return e;
}

TTaveloConfig Row(const char* key, const char* value) {
  TTaveloConfig c;
  c.configKey = key;
  c.configValue = value;
  return c;
}

// The load query is the same for SQL Server and MySQL kinds, and an unknown kind such as "sqlite"
// gets no text at all.
TEST(ConfigLoadSql, SameTextInBothDialects) {
  const std::string expected =
      " SELECT a.configId, a.configKey, a.configValue, a.configNote, a.configTime \r\n from taveloConfig as a \r\n";
  EXPECT_EQ(ConfigLoadSql(Kind("mssql2000")), expected);
  EXPECT_EQ(ConfigLoadSql(Kind("mysql-odbc")), expected);
  EXPECT_EQ(ConfigLoadSql(Kind("sqlite")), "");
}

TEST(ConfigSaveSql, StatementsByDialectAndStep) {
  const std::string nl = "\r\n";
  struct Case {
    TTaveloErp erp;
    TTaveloConfig row;
    std::string expected;
  };
  // Quotes are doubled in both dialects ("O'Neil" becomes 'O''Neil'), but only MySQL doubles a
  // backslash: "a'b\" becomes 'a''b\\'. The MySQL rows also show step 2 and an empty step yielding
  // no statement.
  const Case cases[] = {
      {Kind("mssql2000"), Row("pharmacyName", "O'Neil"),
       "if (not exists(select 1 from taveloConfig where configKey = 'pharmacyName' )) " + nl + "begin" + nl +
           "  insert into [taveloConfig]([configKey], [configValue], [configNote], [configTime]) " + nl +
           "    values('pharmacyName','O''Neil'    , '', getdate()) " + nl + "end else " + nl + "begin" + nl +
           "  update [taveloConfig] set [configTime]=getdate() " + nl + "   , [configValue] ='O''Neil'" + nl +
           "   , [configNote] =''" + nl + "  where configKey = 'pharmacyName'" + nl + "end;" + nl},
      // SQL Server keeps a backslash as it is.
      {Kind("MSSQL2016"), Row("k", "a\\"),
       "if (not exists(select 1 from taveloConfig where configKey = 'k' )) " + nl + "begin" + nl +
           "  insert into [taveloConfig]([configKey], [configValue], [configNote], [configTime]) " + nl +
           "    values('k','a\\'    , '', getdate()) " + nl + "end else " + nl + "begin" + nl +
           "  update [taveloConfig] set [configTime]=getdate() " + nl + "   , [configValue] ='a\\'" + nl +
           "   , [configNote] =''" + nl + "  where configKey = 'k'" + nl + "end;" + nl},
      {Kind("mysql-odbc", "1"), Row("clientId", "x"),
       " select configValue, configNote, configTime from taveloConfig where configKey = 'clientId';  " + nl},
      {Kind("mysql-odbc", "101"), Row("clientId", "a'b\\"),
       " update taveloConfig set configTime=sysdate() " + nl + "   , configValue ='a''b\\\\'" + nl +
           "   , configNote =''" + nl + "  where configKey = 'clientId'" + nl},
      {Kind("mysql-odbc", "201"), Row("minuteCount", "60"),
       " insert into taveloConfig(configKey, configValue, configNote, configTime) " + nl +
           "    values('minuteCount','60'    , '', sysdate()) " + nl},
      {Kind("mysql-odbc", ""), Row("k", "v"), ""},
      {Kind("mysql-odbc", "2"), Row("k", "v"), ""},
      {Kind("oracle", "1"), Row("k", "v"), ""},
  };
  for (const Case& c : cases) {
    // The cases share one loop, so the trace tags any failure with its kind and step.
    SCOPED_TRACE(c.erp.dbType + " step " + c.erp.prepareStep);
    EXPECT_EQ(ConfigSaveSql(c.erp, c.row), c.expected);
  }
}

}  // namespace
}  // namespace tavelo
