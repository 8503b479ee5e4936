/*
 * Tests the ERP kind registry and the field-by-name access of the record types. GetErpKind maps an
 * ordinal to a fixed row of text values: ordinals 1 to 14 each have their own row, and every other
 * ordinal falls back to row 0. ErpKindNames lists the display names indexed by ordinal. SetField
 * writes a field from text by its name and reports whether the record has that name. FieldsOf
 * lists a record's fields in order.
 */
#include <gtest/gtest.h>

#include "model/UnitTaveloType.h"

namespace tavelo {
namespace {

// Ordinal 0 is the placeholder row, and 15 is one past the last filled row. Negative and large
// values must land on the same row rather than index out of range. Joining the six text fields
// into one string checks that all of them are empty in a single comparison.
TEST(Registry, OutOfRangeOrdinalsGiveTheEmptyRow) {
  for (int ordinal : {0, -1, 15, 255, 1000}) {
    SCOPED_TRACE(ordinal);
    TTaveloErp e = GetErpKind(ordinal);
    EXPECT_EQ(e.ordinal, 0);
    EXPECT_EQ(e.displayName, "- 请选择 -");
    EXPECT_EQ(e.code + e.systemName + e.version + e.company + e.dbType + e.initDbName, "");
  }
}

// Besides the fixed values, the connection fields checked at the end start empty in every row, so
// a row never carries preset login data.
TEST(Registry, RowsHoldTheInstalledBaseValues) {
  struct Row {
    int ordinal;
    const char *code, *displayName, *systemName, *version, *company, *dbType, *initDbName;
  };
  // Every row, as the installed base knows them.
  const Row rows[] = {
      {1, "tavelo", "TaveloGSP", "TaveloGSP管理系统", "v1", "Tavelo科技有限公司", "mssql2000", "taveloErp"},
      {2, "xtd", "商国风暴GSP", "商国风暴GSP管理系统", "v9", "Tavelo科技有限公司", "mssql2000", "Med_XtdDTYD"},
      {3, "nfky", "药客满GSP", "药客满GSP管理系统", "v0", "厦门南方科宇科技有限公司", "mysql-odbc", ""},
      {4, "hydee", "海典软件GSP", "上海海典软件股份有限公司", "v0", "上海海典软件股份有限公司", "mssql2008", "hydee"},
      {5, "shb", "商博GSP", "商博医药GSP管理软件", "v9", "福州商博软件有限公司", "mssql2000", "medicine"},
      {6, "chainEnt", "药博士GSP", "药博士医药企业GSP管理系统", "v8.5", "深圳市世纪商通计算机科技有限公司", "mssql2000",
       "medicine"},
      {7, "teenySoft", "v8药易通GSP", "卓越精算数据领航供应链分销管理系统", "v8.8.2.5", "成都天力卓越软件股份有限公司",
       "mssql2000", "TSDATA"},
      {8, "bw8848", "百威9000V6GSP", "百威9000V6GSP医药管理软件", "v6", "深圳市智百威科技发展有限公司", "mssql2000",
       "bw9kyypro"},
      {9, "victop", "维涛软件GSP", "维涛GSP管理系统", "v9", "厦门维涛信息技术有限公司", "mssql2000", "victop"},
      {10, "teenySoftBusiness", "v9药易通批发版GSP", "卓越精算数据领航供应链分销管理系统", "v9",
       "成都天力卓越软件股份有限公司", "mssql2000", "TSDATA"},
      {11, "teenySoftPkid", "v8药易通GSP单店版", "卓越精算数据领航供应链分销管理系统", "v8.8.2.5",
       "成都天力卓越软件股份有限公司", "mssql2000", "TSDATA"},
      {12, "seaFly", "v5海翔药业版GSP", "海翔药业管理软件", "v5.9", "成都海翔软件有限公司", "mssql2000", "seaFlySoft"},
      {13, "boXin", "v8博信GSP", "博信医药管理系统", "v8.271.2", "博信医药管理系统", "mssql2000", "ydgl"},
      {14, "honwer", "v7鸿威GSP", "鸿威医药管理系统", "v7", "鸿威医药管理系统", "mssql2000", "hwyyv7_01"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ordinal);
    TTaveloErp e = GetErpKind(r.ordinal);
    EXPECT_EQ(e.ordinal, r.ordinal);
    EXPECT_EQ(e.code, r.code);
    EXPECT_EQ(e.displayName, r.displayName);
    EXPECT_EQ(e.systemName, r.systemName);
    EXPECT_EQ(e.version, r.version);
    EXPECT_EQ(e.company, r.company);
    EXPECT_EQ(e.dbType, r.dbType);
    EXPECT_EQ(e.initDbName, r.initDbName);
    EXPECT_EQ(e.dbLoginType + e.dbIp + e.dbPort + e.dbUser + e.dbPwd + e.dbName + e.prepareStep, "");
  }
}

// Index 0 holds the placeholder name, so index i matches GetErpKind(i) only if there is no offset.
// Checking names[10] against its literal catches a list that has been shifted by one.
TEST(Registry, NamesAreIndexedByOrdinal) {
  auto names = ErpKindNames();
  ASSERT_EQ(names.size(), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(names[i], GetErpKind(i).displayName);
  EXPECT_EQ(names[10], "v9药易通批发版GSP");
}

// A line field and a header field are both reachable by name. A name the record lacks ("stockInId"
// belongs to another record) returns false rather than throwing. Text with trailing characters
// ("12x"), or a value past the int range (99999999999 is above 2147483647), throws
// invalid_argument. The ERP ordinal accepts 10 but throws on 256, which is one past 255, so it has
// a narrower range than topCount.
TEST(RecordFields, SetByNameCoversEveryKindOfField) {
  TTaveloSaleOrder sale;
  EXPECT_TRUE(SetField(sale, "topCount", "300"));
  EXPECT_TRUE(SetField(sale, "saleOrderId", "7"));
  EXPECT_TRUE(SetField(sale, "batchNumber", "B1"));  // a line field
  EXPECT_TRUE(SetField(sale, "SaleOrderFlag", "2"));
  EXPECT_FALSE(SetField(sale, "stockInId", "1"));
  EXPECT_EQ(sale.topCount, 300);
  EXPECT_EQ(sale.saleOrderId, "7");
  EXPECT_EQ(sale.batchNumber, "B1");
  EXPECT_THROW(SetField(sale, "topCount", "12x"), std::invalid_argument);
  EXPECT_THROW(SetField(sale, "topCount", "99999999999"), std::invalid_argument);

  TTaveloErp erp;
  EXPECT_TRUE(SetField(erp, "ordinal", "10"));
  EXPECT_EQ(erp.ordinal, 10);
  EXPECT_THROW(SetField(erp, "ordinal", "256"), std::invalid_argument);
}

// The counts of 24, 31 and 9 fields act as guards, and adding or removing a field on any of these
// records breaks them. The fixed positions check that the order follows declaration order, not
// alphabetical order.
TEST(RecordFields, DocumentRecordsListTheirFieldsInOrder) {
  std::vector<std::string> names;
  for (const auto& f : FieldsOf<TTaveloStockOut>()) names.push_back(f.name);
  ASSERT_EQ(names.size(), 24u);
  EXPECT_EQ(names.front(), "topCount");
  EXPECT_EQ(names[1], "stockOutId");
  EXPECT_EQ(names[7], "itemNo");
  EXPECT_EQ(names[20], "expiringDate");
  EXPECT_EQ(names.back(), "uploadNote");
  EXPECT_EQ(FieldsOf<TTaveloSaleOrderReturned>().size(), 31u);
  EXPECT_EQ(FieldsOf<TTaveloPharmacy>().size(), 9u);
}

}  // namespace
}  // namespace tavelo
