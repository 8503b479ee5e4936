// The held-document statements, exactly, in both dialects.
#include <gtest/gtest.h>

#include "store/LogStoreHeld.h"
#include "store/Schema.h"

namespace tavelo {
namespace {

// Starts from the erp of GetErpKind(3) and replaces only its dbType, so the statements see
// otherwise complete settings.
TTaveloErp Kind(const char* dbType) {
  TTaveloErp e = GetErpKind(3);
  e.dbType = dbType;
  return e;
}

TTaveloHeld Row(const char* kind, const char* code, const char* msg = "") {
  TTaveloHeld h;
  h.heldKind = kind;
  h.heldCode = code;
  h.platformMsg = msg;
  return h;
}

TEST(LogStoreHeld, StatementsInBothDialects) {
  // The code is padded and both code and message contain a quote, so every statement below shows
  // trimming and doubled quotes.
  const TTaveloHeld quoted = Row("saleOrder", " LB'1 ", "药品'未备案");
  struct Case {
    const char* name;
    std::string msSql;
    std::string mySql;
    const char* msSqlExpected;
    const char* mySqlExpected;
  };
  // Builds the same statement for mssql2008 and for mysql-odbc; first holds the SQL Server text
  // and second the MySQL text.
  const auto both = [](auto build) { return std::make_pair(build(Kind("mssql2008")), build(Kind("mysql-odbc"))); };
  const auto insert = both([&](TTaveloErp e) { return HeldInsertSql(e, quoted); });
  const auto refused = both([&](TTaveloErp e) { return HeldRefusedSql(e, quoted); });
  const auto remove = both([&](TTaveloErp e) { return HeldDeleteSql(e, quoted); });
  const auto release = both([&](TTaveloErp e) { return HeldReleaseSql(e, Row("", "LB'1")); });
  const auto releaseKind = both([&](TTaveloErp e) { return HeldReleaseSql(e, Row("stockIn", "R1")); });
  const auto all = both([](TTaveloErp e) { return HeldReleaseAllSql(e); });
  const auto query = both([](TTaveloErp e) { return HeldQuerySql(e, TTaveloHeld{}); });
  // A kind-only filter adds an equality on heldKind; the list is ordered by kind, first time, then
  // code.
  const auto queryKind = both([](TTaveloErp e) { return HeldQuerySql(e, Row("medicine", "")); });
  const auto exists = both([](TTaveloErp e) { return HeldTableExistsSql(e); });
  // Insert starts a row with tries 1 and releaseFlag 0, and a refusal keeps firstTime, stamps
  // lastTime, adds one try and clears any release. Release with an empty kind matches the code in
  // every kind. Only the time function, the nolock hint and the existence check differ between
  // dialects.
  const Case cases[] = {
      {"insert", insert.first, insert.second,
       "insert into taveloHeld (heldKind, heldCode, firstTime, lastTime, tries, platformMsg, releaseFlag) values "
       "('saleOrder', 'LB''1', getdate(), getdate(), 1, '药品''未备案', 0)",
       "insert into taveloHeld (heldKind, heldCode, firstTime, lastTime, tries, platformMsg, releaseFlag) values "
       "('saleOrder', 'LB''1', sysdate(), sysdate(), 1, '药品''未备案', 0)"},
      {"refused again", refused.first, refused.second,
       "update taveloHeld set lastTime = getdate(), tries = tries + 1, platformMsg = '药品''未备案', releaseFlag = 0 "
       "where heldKind = 'saleOrder' and heldCode = 'LB''1'",
       "update taveloHeld set lastTime = sysdate(), tries = tries + 1, platformMsg = '药品''未备案', releaseFlag = 0 "
       "where heldKind = 'saleOrder' and heldCode = 'LB''1'"},
      {"delete", remove.first, remove.second,
       "delete from taveloHeld where heldKind = 'saleOrder' and heldCode = 'LB''1'",
       "delete from taveloHeld where heldKind = 'saleOrder' and heldCode = 'LB''1'"},
      {"release a code", release.first, release.second,
       "update taveloHeld set releaseFlag = 1 where heldCode = 'LB''1'",
       "update taveloHeld set releaseFlag = 1 where heldCode = 'LB''1'"},
      {"release a code of a kind", releaseKind.first, releaseKind.second,
       "update taveloHeld set releaseFlag = 1 where heldCode = 'R1' and heldKind = 'stockIn'",
       "update taveloHeld set releaseFlag = 1 where heldCode = 'R1' and heldKind = 'stockIn'"},
      {"release all", all.first, all.second, "update taveloHeld set releaseFlag = 1",
       "update taveloHeld set releaseFlag = 1"},
      {"list", query.first, query.second,
       " SELECT heldKind, heldCode, firstTime, lastTime, tries, platformMsg, releaseFlag from taveloHeld with(nolock) "
       "where 1=1 order by heldKind, firstTime, heldCode",
       " SELECT heldKind, heldCode, firstTime, lastTime, tries, platformMsg, releaseFlag from taveloHeld "
       "where 1=1 order by heldKind, firstTime, heldCode"},
      {"list a kind", queryKind.first, queryKind.second,
       " SELECT heldKind, heldCode, firstTime, lastTime, tries, platformMsg, releaseFlag from taveloHeld with(nolock) "
       "where 1=1 and heldKind = 'medicine' order by heldKind, firstTime, heldCode",
       " SELECT heldKind, heldCode, firstTime, lastTime, tries, platformMsg, releaseFlag from taveloHeld "
       "where 1=1 and heldKind = 'medicine' order by heldKind, firstTime, heldCode"},
      {"exists", exists.first, exists.second, "select 1 from sysObjects where name = 'taveloHeld' and xtype='U'",
       "select 1 from information_schema.tables where table_schema = DATABASE() and table_name = 'taveloHeld'"},
  };
  // SCOPED_TRACE names the case in any failure inside the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.msSql, c.msSqlExpected);
    EXPECT_EQ(c.mySql, c.mySqlExpected);
  }
}

TEST(LogStoreHeld, NothingToRunWithoutACodeOrADialect) {
  const TTaveloErp mySql = Kind("mysql-odbc");
  // A code of spaces trims to nothing, so each per-code builder returns an empty statement instead
  // of one without a code condition.
  const TTaveloHeld blank = Row("saleOrder", "  ");
  EXPECT_EQ(HeldInsertSql(mySql, blank), "");
  EXPECT_EQ(HeldRefusedSql(mySql, blank), "");
  EXPECT_EQ(HeldDeleteSql(mySql, blank), "");
  EXPECT_EQ(HeldReleaseSql(mySql, blank), "");  // never every row by accident
  // With no known dialect every builder, the table statement included, returns an empty string.
  const TTaveloErp none = Kind("");
  const TTaveloHeld row = Row("saleOrder", "A");
  for (const std::string& sql : {HeldInsertSql(none, row), HeldQuerySql(none, row), HeldReleaseAllSql(none),
                                 HeldTableExistsSql(none), HeldTableSql(none)})
    EXPECT_EQ(sql, "");
}

TEST(LogStoreHeld, TheMessageIsCutToItsColumnAndTheTableHasItsColumns) {
  const std::string longMsg(600, 'x');
  // A 600-character message is cut to its first 500 characters, the size of the platformMsg
  // column.
  const std::string sql = HeldInsertSql(Kind("mysql-odbc"), Row("saleOrder", "A", longMsg.c_str()));
  EXPECT_NE(sql.find("'" + std::string(500, 'x') + "'"), std::string::npos);
  EXPECT_EQ(sql.find(std::string(501, 'x')), std::string::npos);
  // The SQL Server table statement declares each column with these types and this nullability.
  const std::string table = HeldTableSql(Kind("mssql2008"));
  for (const char* column : {"[heldKind] [varchar](40) NOT NULL", "[heldCode] [varchar](100) NOT NULL",
                             "[firstTime] [datetime] NULL", "[lastTime] [datetime] NULL", "[tries] [int] NOT NULL",
                             "[platformMsg] [varchar](500) NULL", "[releaseFlag] [int] NOT NULL"})
    EXPECT_NE(table.find(column), std::string::npos) << column;
  // The MySQL form creates the table only when it does not already exist.
  EXPECT_NE(HeldTableSql(Kind("mysql-odbc")).find("CREATE TABLE IF NOT EXISTS `taveloHeld`"), std::string::npos);
}

}  // namespace
}  // namespace tavelo
