#include <gtest/gtest.h>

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

TEST(LogStoreUpgrade, CharsetQueryComparesWithTheGoodsCodeOfTheKind) {
  EXPECT_EQ(MedicineCharsetSql(Kind("mysql-odbc")),
            "select table_name as tableName, character_set_name as characterSet, collation_name as collationName "
            "from information_schema.columns where table_schema = DATABASE() and ((table_name = 'taveloMedicine' "
            "and column_name = 'medicineCode') or (table_name = 't_bas_goods' and column_name = 'goodscode'))");
  EXPECT_EQ(GoodsTableOf(Kind("mysql-odbc")), "t_bas_goods");
  // SQL Server has no such step; a MySQL kind whose goods table is unknown neither.
  EXPECT_EQ(MedicineCharsetSql(Kind("mssql2008", 4)), "");
  EXPECT_EQ(MedicineCharsetSql(Kind("mysql-odbc", 4)), "");
  EXPECT_EQ(GoodsTableOf(Kind("mysql-odbc", 4)), "");
}

TEST(LogStoreUpgrade, ConvertTakesOnlyPlainNames) {
  EXPECT_EQ(MedicineConvertSql(Kind("mysql-odbc"), "utf8mb4", "utf8mb4_unicode_ci"),
            "ALTER TABLE `taveloMedicine` CONVERT TO CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci");
  EXPECT_EQ(MedicineConvertSql(Kind("mssql2000", 4), "utf8mb4", "utf8mb4_unicode_ci"), "");
  const std::pair<const char*, const char*> refused[] = {
      {"", "utf8_general_ci"},
      {"utf8", ""},
      {"utf8; drop table t_bas_goods", "utf8_general_ci"},
      {"utf8", "utf8_general_ci, ENGINE=MEMORY"},
      {"utf8`", "utf8_general_ci"},
      {"utf8 ", "utf8_general_ci"},
  };
  for (const auto& [characterSet, collation] : refused)
    EXPECT_EQ(MedicineConvertSql(Kind("mysql-odbc"), characterSet, collation), "") << characterSet << " " << collation;
}

}  // namespace
}  // namespace tavelo
