#include <gtest/gtest.h>

#include <tuple>

#include "store/LogStoreUpgrade.h"

namespace tavelo {
namespace {

TTaveloErp Kind(const char* dbType, int ordinal = 3) {
  TTaveloErp e = GetErpKind(ordinal);
  e.dbType = dbType;
  return e;
}

TEST(LogStoreUpgrade, IndexStatementsInBothDialects) {
  struct Case {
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
    EXPECT_EQ(c.build(Kind("mssql2000", 4)), c.msSql);
    EXPECT_EQ(c.build(Kind("MSSQL2016", 10)), c.msSql);
    EXPECT_EQ(c.build(Kind("mysql-odbc")), c.mySql);
    EXPECT_EQ(c.build(Kind("")), "");
  }
}

TEST(LogStoreUpgrade, CharsetQueryReadsTheLogTablesAndTheGoodsCodeOfTheKind) {
  const std::vector<std::string> tables = {"taveloConfig", "taveloMedicine"};
  const std::string columns =
      "select table_name as tableName, column_name as columnName, character_set_name as characterSet, "
      "collation_name as collationName from information_schema.columns where table_schema = DATABASE() and "
      "character_set_name is not null and (table_name in ('taveloConfig', 'taveloMedicine')";
  EXPECT_EQ(LogCharsetSql(Kind("mysql-odbc"), tables),
            columns + " or (table_name = 't_bas_goods' and column_name = 'goodscode'))");
  EXPECT_EQ(GoodsTableOf(Kind("mysql-odbc")), "t_bas_goods");
  // A MySQL kind whose goods table is unknown: the log tables alone.
  EXPECT_EQ(LogCharsetSql(Kind("mysql-odbc", 4), tables), columns + ")");
  EXPECT_EQ(GoodsTableOf(Kind("mysql-odbc", 4)), "");
  // SQL Server has no such step.
  EXPECT_EQ(LogCharsetSql(Kind("mssql2008", 4), tables), "");
  EXPECT_EQ(LogCharsetSql(Kind("mysql-odbc"), {"taveloConfig'; drop table x; --"}), "");
}

TEST(LogStoreUpgrade, ConversionsTakeOnlyPlainNames) {
  EXPECT_EQ(LogTableConvertSql(Kind("mysql-odbc"), "taveloStock"),
            "ALTER TABLE `taveloStock` CONVERT TO CHARACTER SET utf8mb4");
  EXPECT_EQ(CodeColumnCharsetSql(Kind("mysql-odbc"), "taveloSaleOrder", "gbk", "gbk_chinese_ci"),
            "ALTER TABLE `taveloSaleOrder` MODIFY `medicineCode` varchar(100) CHARACTER SET gbk COLLATE "
            "gbk_chinese_ci NOT NULL");
  EXPECT_EQ(LogTableConvertSql(Kind("mssql2000", 4), "taveloStock"), "");
  EXPECT_EQ(CodeColumnCharsetSql(Kind("mssql2000", 4), "taveloStock", "gbk", "gbk_chinese_ci"), "");
  const std::tuple<const char*, const char*, const char*> refused[] = {
      {"taveloMedicine", "", "utf8_general_ci"},
      {"taveloMedicine", "utf8", ""},
      {"taveloMedicine", "utf8; drop table t_bas_goods", "utf8_general_ci"},
      {"taveloMedicine", "utf8", "utf8_general_ci, ENGINE=MEMORY"},
      {"taveloMedicine", "utf8`", "utf8_general_ci"},
      {"taveloMedicine", "utf8 ", "utf8_general_ci"},
      {"tavelo`Medicine", "utf8", "utf8_general_ci"},
  };
  for (const auto& [table, characterSet, collation] : refused)
    EXPECT_EQ(CodeColumnCharsetSql(Kind("mysql-odbc"), table, characterSet, collation), "")
        << table << " " << characterSet << " " << collation;
  EXPECT_EQ(LogTableConvertSql(Kind("mysql-odbc"), "tavelo`Stock"), "");
}

TEST(LogStoreUpgrade, JoinCodesFollowOnlyCharacterSetsThatHoldChinese) {
  for (const char* yes : {"utf8mb4", "UTF8MB3", "utf8", "gbk", "gb18030"}) EXPECT_TRUE(HoldsChinese(yes)) << yes;
  for (const char* no : {"latin1", "ascii", "big5", ""}) EXPECT_FALSE(HoldsChinese(no)) << no;
}

}  // namespace
}  // namespace tavelo
