/*
 * Checks the statements the log store upgrade builds: index creation and existence checks for the
 * catalogue codes and the review tables' upload times, the MySQL character set query and
 * conversions, and the test of which character sets hold Chinese. Each builder is called with SQL
 * Server and MySQL kinds and with kinds it does not serve, which give an empty string. The
 * existence queries look for any index led by the column, not for the name the creation statement
 * gives. The conversion builders refuse names, character sets or collations that are empty or hold
 * spaces, semicolons, commas or backticks.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <iterator>

#include "store/LogStoreUpgrade.h"

namespace tavelo {
namespace {

// The ordinal picks the ERP kind before dbType is overridden; it matters where a builder reads
// more of the kind than the dialect, as the goods table below shows.
TTaveloErp Kind(const char* dbType, int ordinal = 3) {
  TTaveloErp e = GetErpKind(ordinal);
  e.dbType = dbType;
  return e;
}

TEST(LogStoreUpgrade, IndexStatementsInBothDialects) {
  struct Case {
    // Each builder takes only the kind, so one loop can call all four with every dialect.
    std::string (*build)(TTaveloErp);
    const char* msSql;
    const char* mySql;
  };
  const Case cases[] = {
      {MedicineCodeIndexSql,
       "CREATE INDEX [IX_taveloMedicine_medicineCode] ON [dbo].[taveloMedicine] ([medicineCode] ASC)",
       "CREATE INDEX `IX_taveloMedicine_medicineCode` ON `taveloMedicine` (`medicineCode`)"},
      {PharmacyCodeIndexSql,
       "CREATE INDEX [IX_taveloPharmacy_pharmacyCode] ON [dbo].[taveloPharmacy] ([pharmacyCode] ASC)",
       "CREATE INDEX `IX_taveloPharmacy_pharmacyCode` ON `taveloPharmacy` (`pharmacyCode`)"},
      {MedicineCodeIndexExistsSql,
       "select 1 from sysindexes i inner join sysindexkeys k on k.id = i.id and k.indid = i.indid "
       "inner join syscolumns c on c.id = k.id and c.colid = k.colid where i.id = object_id('dbo.taveloMedicine') "
       "and k.keyno = 1 and c.name = 'medicineCode' and indexproperty(i.id, i.name, 'IsStatistics') = 0",
       "select 1 from information_schema.statistics where table_schema = DATABASE() and table_name = "
       "'taveloMedicine' and column_name = 'medicineCode' and seq_in_index = 1"},
      {PharmacyCodeIndexExistsSql,
       "select 1 from sysindexes i inner join sysindexkeys k on k.id = i.id and k.indid = i.indid "
       "inner join syscolumns c on c.id = k.id and c.colid = k.colid where i.id = object_id('dbo.taveloPharmacy') "
       "and k.keyno = 1 and c.name = 'pharmacyCode' and indexproperty(i.id, i.name, 'IsStatistics') = 0",
       "select 1 from information_schema.statistics where table_schema = DATABASE() and table_name = "
       "'taveloPharmacy' and column_name = 'pharmacyCode' and seq_in_index = 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mySql);
    // Two SQL Server type texts in different case and with different ordinals give the same text,
    // while an empty type gives nothing.
    EXPECT_EQ(c.build(Kind("mssql2000", 4)), c.msSql);
    EXPECT_EQ(c.build(Kind("MSSQL2016", 10)), c.msSql);
    EXPECT_EQ(c.build(Kind("mysql-odbc")), c.mySql);
    EXPECT_EQ(c.build(Kind("")), "");
  }
}

TEST(LogStoreUpgrade, ReviewIndexesInBothDialects) {
  struct Case {
    const char* name;
    const char* msCreate;
    const char* myCreate;
  };
  const Case cases[] = {
      {"IX_taveloStock_uploadTime", "CREATE INDEX [IX_taveloStock_uploadTime] ON [dbo].[taveloStock] ([uploadTime] ASC)",
       "CREATE INDEX `IX_taveloStock_uploadTime` ON `taveloStock` (`uploadTime`)"},
      {"IX_taveloStockIn_uploadTime",
       "CREATE INDEX [IX_taveloStockIn_uploadTime] ON [dbo].[taveloStockIn] ([uploadTime] ASC)",
       "CREATE INDEX `IX_taveloStockIn_uploadTime` ON `taveloStockIn` (`uploadTime`)"},
      {"IX_taveloStockOut_uploadTime",
       "CREATE INDEX [IX_taveloStockOut_uploadTime] ON [dbo].[taveloStockOut] ([uploadTime] ASC)",
       "CREATE INDEX `IX_taveloStockOut_uploadTime` ON `taveloStockOut` (`uploadTime`)"},
      {"IX_taveloSaleOrder_uploadTime",
       "CREATE INDEX [IX_taveloSaleOrder_uploadTime] ON [dbo].[taveloSaleOrder] ([uploadTime] ASC)",
       "CREATE INDEX `IX_taveloSaleOrder_uploadTime` ON `taveloSaleOrder` (`uploadTime`)"},
      {"IX_taveloSaleOrderReturned_uploadTime",
       "CREATE INDEX [IX_taveloSaleOrderReturned_uploadTime] ON [dbo].[taveloSaleOrderReturned] ([uploadTime] ASC)",
       "CREATE INDEX `IX_taveloSaleOrderReturned_uploadTime` ON `taveloSaleOrderReturned` (`uploadTime`)"},
  };
  // The list must hold exactly these five indexes in this order, since each case is matched to the
  // entry at the same position.
  ASSERT_EQ(ReviewLogIndexes().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_STREQ(ReviewLogIndexes()[i].name, c.name);
    // LogIndexSql looks the index up by its name in that list; a name not in it, like IX_other,
    // gives an empty string for creation and existence alike.
    EXPECT_EQ(LogIndexSql(Kind("mssql2008"), c.name), c.msCreate);
    EXPECT_EQ(LogIndexSql(Kind("mysql-odbc"), c.name), c.myCreate);
    EXPECT_EQ(LogIndexSql(Kind("oracle"), c.name), "");
  }
  EXPECT_EQ(LogIndexSql(Kind("mssql2008"), "IX_other"), "");
  EXPECT_EQ(LogIndexExistsSql(Kind("mysql-odbc"), "IX_other"), "");

  // Existence: any index on the same leading column.
  EXPECT_EQ(LogIndexExistsSql(Kind("mysql-odbc"), "IX_taveloStockIn_uploadTime"),
            "select 1 from information_schema.statistics where table_schema = DATABASE() and "
            "table_name = 'taveloStockIn' and column_name = 'uploadTime' and seq_in_index = 1");
  // On SQL Server the check joins index keys to their columns, asks for key number 1 and drops
  // statistics entries, so an index of any name led by uploadTime counts as present.
  EXPECT_EQ(LogIndexExistsSql(Kind("mssql2000"), "IX_taveloStock_uploadTime"),
            "select 1 from sysindexes i inner join sysindexkeys k on k.id = i.id and k.indid = i.indid "
            "inner join syscolumns c on c.id = k.id and c.colid = k.colid where i.id = object_id('dbo.taveloStock') "
            "and k.keyno = 1 and c.name = 'uploadTime' and indexproperty(i.id, i.name, 'IsStatistics') = 0");
}

TEST(LogStoreUpgrade, CharsetQueryReadsTheLogTablesAndTheGoodsCodeOfTheKind) {
  const std::vector<std::string> tables = {"taveloConfig", "taveloMedicine"};
  const std::string columns =
      "select table_name as tableName, column_name as columnName, character_set_name as characterSet, "
      "collation_name as collationName from information_schema.columns where table_schema = DATABASE() and "
      "character_set_name is not null and (table_name in ('taveloConfig', 'taveloMedicine')";
  // For ordinal 3 the kind's goods table is t_bas_goods, so its goodscode column is read along
  // with the listed log tables; only columns with a character set are returned.
  EXPECT_EQ(LogCharsetSql(Kind("mysql-odbc"), tables),
            columns + " or (table_name = 't_bas_goods' and column_name = 'goodscode'))");
  EXPECT_EQ(GoodsTableOf(Kind("mysql-odbc")), "t_bas_goods");
  // A MySQL kind whose goods table is unknown: the log tables alone.
  EXPECT_EQ(LogCharsetSql(Kind("mysql-odbc", 4), tables), columns + ")");
  EXPECT_EQ(GoodsTableOf(Kind("mysql-odbc", 4)), "");
  // SQL Server has no such step.
  EXPECT_EQ(LogCharsetSql(Kind("mssql2008", 4), tables), "");
  // One table name holding a quote gives no query at all.
  EXPECT_EQ(LogCharsetSql(Kind("mysql-odbc"), {"taveloConfig'; drop table x; --"}), "");
}

TEST(LogStoreUpgrade, ConversionsTakeOnlyPlainNames) {
  // The whole table goes to utf8mb4, while CodeColumnCharsetSql changes only medicineCode to the
  // given set and collation and keeps it varchar(100) NOT NULL.
  EXPECT_EQ(LogTableConvertSql(Kind("mysql-odbc"), "taveloStock"),
            "ALTER TABLE `taveloStock` CONVERT TO CHARACTER SET utf8mb4");
  EXPECT_EQ(CodeColumnCharsetSql(Kind("mysql-odbc"), "taveloSaleOrder", "gbk", "gbk_chinese_ci"),
            "ALTER TABLE `taveloSaleOrder` MODIFY `medicineCode` varchar(100) CHARACTER SET gbk COLLATE "
            "gbk_chinese_ci NOT NULL");
  EXPECT_EQ(LogTableConvertSql(Kind("mssql2000", 4), "taveloStock"), "");
  EXPECT_EQ(CodeColumnCharsetSql(Kind("mssql2000", 4), "taveloStock", "gbk", "gbk_chinese_ci"), "");
  // Each refused case differs from an accepted call by one thing: an empty set or collation, a
  // semicolon, a comma, a backtick, a trailing space, or a backtick in the table name.
  const std::tuple<const char*, const char*, const char*> refused[] = {
      {"taveloMedicine", "", "utf8_general_ci"},
      {"taveloMedicine", "utf8", ""},
      {"taveloMedicine", "utf8; drop table t_bas_goods", "utf8_general_ci"},
      {"taveloMedicine", "utf8", "utf8_general_ci, ENGINE=MEMORY"},
      {"taveloMedicine", "utf8`", "utf8_general_ci"},
      {"taveloMedicine", "utf8 ", "utf8_general_ci"},
      {"tavelo`Medicine", "utf8", "utf8_general_ci"},
  };
  // The three texts are streamed into the failure message so a refused case that slips through is
  // named.
  for (const auto& [table, characterSet, collation] : refused)
    EXPECT_EQ(CodeColumnCharsetSql(Kind("mysql-odbc"), table, characterSet, collation), "")
        << table << " " << characterSet << " " << collation;
  EXPECT_EQ(LogTableConvertSql(Kind("mysql-odbc"), "tavelo`Stock"), "");
}

TEST(LogStoreUpgrade, JoinCodesFollowOnlyCharacterSetsThatHoldChinese) {
  // Case does not matter, as UTF8MB3 passes; latin1, ascii, big5 and the empty name are refused.
  for (const char* yes : {"utf8mb4", "UTF8MB3", "utf8", "gbk", "gb18030"}) EXPECT_TRUE(HoldsChinese(yes)) << yes;
  for (const char* no : {"latin1", "ascii", "big5", ""}) EXPECT_FALSE(HoldsChinese(no)) << no;
}

}  // namespace
}  // namespace tavelo
