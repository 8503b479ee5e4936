/*
 * Runs the statements built for this ERP against a real MariaDB database and checks the rows they
 * return or change. SetUp makes a fresh database for the test's name, loads the fixture schema and
 * rows, and prepares the log store from 2020-03-01, which must report no error. Allow writes allow
 * and catalogue data for one goods code through the program's own statements. Column reads one
 * column in row order, and Marks snapshots the flag and time of every document so that mark tests
 * can show nothing else changed.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "db/OdbcDatabase.h"
#include "erp/NfkyFixture.h"
#include "engine/Preparation.h"
#include "store/UnitTaveloPlatform.h"
#include "support/MariaDb.h"
#include "support/TempHome.h"

namespace tavelo {
namespace {

using testing::MariaDb;

const std::string kGoods3 = "G'3\\";        // a goods code with a quote and a backslash
const std::string kReceipt105 = "RK'105\\";  // a document number with both

// Members are built in declaration order, so name is fixed before SetUp uses it for FreshDatabase,
// NfkyErp and the connection text.
class NfkyOnMariaDb : public ::testing::Test {
 protected:
  void SetUp() override {
    // Order matters: the database must exist before its erp settings and connection are made, the
    // schema must come before its rows, and preparation runs last, on the loaded rows.
    server.FreshDatabase(name);
    erp = server.NfkyErp(name);
    database.Open(server.ConnectionText(name));
    testing::RunAll(database, testing::NfkySchema());
    testing::RunAll(database, testing::NfkyRows());
    const PreparationReport report = PrepareLogStore(database, erp, "2020-03-01");
    // A fatal assertion in SetUp makes gtest skip the test body, so no test runs on a store whose
    // preparation reported a table error or a source error.
    ASSERT_TRUE(report.tableErrors.empty());
    ASSERT_EQ(report.sourceError, "");
  }

  // Step 1 of MedicineAllowSql is a query, and a non-empty result means the goods already has an
  // allow row. That result picks step 101 or 201 for the statement that is then executed. Passing
  // flag "0" stores an allow row that stock and item queries still skip.
  void Allow(const std::string& code, const std::string& flag = "1") {
    TTaveloMedicine m;
    m.medicineCode = code;
    m.allowFlag = flag;
    TTaveloErp e = erp;
    e.prepareStep = "1";
    const bool exists = !database.Query(MedicineAllowSql(e, m)).empty();
    e.prepareStep = exists ? "101" : "201";
    database.Execute(MedicineAllowSql(e, m));
    // Names as the catalogue upload would store them.
    m.medicineName = "名" + code;
    m.medicineCommonName = "通" + code;
    m.medicineUnit = "盒";
    m.uploadFlag = "1";
    m.uploadBill = "1";
    // Stock and item queries read names and unit from taveloMedicine, so Allow("G002") makes the
    // stock row show medicineName 名G002.
    database.Execute(MedicineUploadedSql(erp, m));
  }

  // A result with no rows gives an empty vector, which is what the cases that expect nothing
  // compare against.
  std::vector<std::string> Column(const db::Rows& rows, const std::string& column) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.Get(i, column));
    return out;
  }

  // Marks of every document, to see that a statement touched only its own.
  std::vector<std::vector<std::string>> Marks() {
    // Each table is read in id order, and the tables always in the same order, so two snapshots
    // compare row by row; ifnull turns an unset flag or time into the text null.
    std::vector<std::vector<std::string>> out;
    for (const char* sql :
         {"select BillNo, ifnull(taveloFlag,'null'), ifnull(taveloTime,'null') from t_warehouse_instore order by id",
          "select BillNo, ifnull(taveloFlag,'null'), ifnull(taveloTime,'null') from t_warehouse_outstore order by id",
          "select billNo, ifnull(taveloFlag,'null'), ifnull(taveloTime,'null') from t_retail_order order by id"}) {
      const db::Rows rows = database.Query(sql);
      for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.row(i));
    }
    return out;
  }

  testing::TempHome home;
  MariaDb& server = MariaDb::Server();
  const std::string name = testing::DatabaseNameForTest();
  TTaveloErp erp;
  db::OdbcDatabase database;
};

TEST_F(NfkyOnMariaDb, CatalogueListsGoodsWithUnitAndManufacturer) {
  Allow("G001");
  // Only G001 was allowed, so it alone reads allowFlag and uploadFlag 1. kGoods3 sorts first
  // because its quote comes before the digit in G001, and it reads back equal to the C++ text.
  db::Rows rows = database.Query(MedicineSourceSql(erp, {}));
  // Goods with a unit outside the unit list or an unknown manufacturer are left out.
  EXPECT_EQ(Column(rows, "medicineCode"), (std::vector<std::string>{kGoods3, "G001", "G002"}));
  EXPECT_EQ(Column(rows, "medicineName"), (std::vector<std::string>{"维C's", "阿莫西林胶囊", "布洛芬"}));
  EXPECT_EQ(Column(rows, "medicineCommonName"), (std::vector<std::string>{"维C's", "阿莫西林", "布洛芬"}));
  EXPECT_EQ(Column(rows, "medicineUnit"), (std::vector<std::string>{"盒", "盒", "瓶"}));
  EXPECT_EQ(Column(rows, "manufacturer"),
            (std::vector<std::string>{"华北制药", "华北制药", "O'Brien \\ Pharma"}));
  EXPECT_EQ(Column(rows, "allowFlag"), (std::vector<std::string>{"0", "1", "0"}));
  EXPECT_EQ(Column(rows, "uploadFlag"), (std::vector<std::string>{"0", "1", "0"}));

  const struct {
    const char* label;
    TTaveloMedicine filter;
    std::vector<std::string> codes;
  } cases[] = {
      {"code with quote and backslash", [] { TTaveloMedicine f; f.medicineCode = " " + kGoods3 + " "; return f; }(),
       {kGoods3}},
      {"name in either column", [] { TTaveloMedicine f; f.medicineName = "阿莫西林"; return f; }(), {"G001"}},
      {"manufacturer with quote and backslash",
       [] { TTaveloMedicine f; f.manufacturer = "'Brien \\"; return f; }(), {"G002"}},
      {"allowed", [] { TTaveloMedicine f; f.allowFlag = "1"; return f; }(), {"G001"}},
      {"no upload bill", [] { TTaveloMedicine f; f.uploadBill = "0"; return f; }(), {kGoods3, "G002"}},
      {"upload bill", [] { TTaveloMedicine f; f.uploadBill = "1"; return f; }(), {"G001"}},
      {"injection", [] { TTaveloMedicine f; f.medicineCode = "x' or '1'='1"; return f; }(), {}},
      {"backslash injection", [] { TTaveloMedicine f; f.medicineName = "\\' or 1=1 -- ;"; return f; }(), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Column(database.Query(MedicineSourceSql(erp, c.filter)), "medicineCode"), c.codes) << c.label;
}

TEST_F(NfkyOnMariaDb, StockOfAllowedGoodsCountsSplitUnits) {
  Allow("G001");
  Allow("G002");
  Allow(kGoods3);
  Allow("G004", "0");
  // G004 has an allow row with flag 0 and is left out; the three allowed goods appear in code
  // order.
  const db::Rows rows = database.Query(StockSourceSql(erp, {}));
  ASSERT_EQ(Column(rows, "medicineCode"), (std::vector<std::string>{kGoods3, "G001", "G002"}));
  // G002: 2 packs and 2 of 4 splits, plus 1 pack whose split count is 0.
  const double expected[] = {7, 5, 3.5};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(std::stod(rows.Get(i, "stockQuantity")), expected[i]);
  EXPECT_EQ(rows.Get(2, "medicineName"), "名G002");
  EXPECT_EQ(rows.Get(0, "stockId"), "0");
  TTaveloStock f;
  f.medicineCode = kGoods3;
  // The code filter finds the one row despite its quote and backslash, while text that would make
  // the condition true if unquoted matches nothing.
  EXPECT_EQ(database.Query(StockSourceSql(erp, f)).size(), 1u);
  f.medicineCode = "x' or 'a'='a";
  EXPECT_TRUE(database.Query(StockSourceSql(erp, f)).empty());
}

TEST_F(NfkyOnMariaDb, HeadersListNewDocumentsOnly) {
  // Lists receipts whose mark is still unset; 105 and 102 are the fixture's new ones after
  // preparation.
  const db::Rows in = database.Query(StockInHeaderSourceSql(erp, {}));
  // By document number: the quote sorts before the digits.
  EXPECT_EQ(Column(in, "sourceOrderCode"), (std::vector<std::string>{kReceipt105, "RK102"}));
  // stockInId is the row id, not the number, so the order 105, 102 comes from the document
  // numbers.
  EXPECT_EQ(Column(in, "stockInId"), (std::vector<std::string>{"105", "102"}));
  EXPECT_EQ(in.Get(1, "orderTime"), "2020-03-01 00:00:00");
  EXPECT_EQ(in.Get(1, "orderAmount"), "0");

  TTaveloStockIn first;
  first.topCount = 1;  // the first by number
  EXPECT_EQ(Column(database.Query(StockInHeaderSourceSql(erp, first)), "stockInId"),
            (std::vector<std::string>{"105"}));

  const db::Rows out = database.Query(StockOutHeaderSourceSql(erp, {}));
  EXPECT_EQ(Column(out, "stockOutId"), (std::vector<std::string>{"202"}));

  TTaveloSaleOrder filter;
  filter.topCount = 1;
  // topCount 1 adds limit 1, so only the first sale by number, LS302, is returned.
  const db::Rows sale = database.Query(SaleOrderHeaderSourceSql(erp, filter));
  ASSERT_EQ(Column(sale, "sourceOrderCode"), (std::vector<std::string>{"LS302"}));
  EXPECT_EQ(sale.Get(0, "saleOrderId"), "302");
  EXPECT_EQ(sale.Get(0, "orderTime"), "2020-03-02 09:15:00");
  // Sex 1 is the code the query gives to 男, and pharmacyCode is always empty text for this ERP.
  EXPECT_EQ(sale.Get(0, "payAmount"), "28.00");
  EXPECT_EQ(sale.Get(0, "patientName"), "张三");
  EXPECT_EQ(sale.Get(0, "patientMobile"), "13800000000");
  EXPECT_EQ(sale.Get(0, "patientSex"), "1");
  EXPECT_EQ(sale.Get(0, "patientAge"), "45");
  EXPECT_EQ(sale.Get(0, "pharmacyCode"), "");

  const db::Rows ret = database.Query(SaleOrderReturnedHeaderSourceSql(erp, {}));
  ASSERT_EQ(Column(ret, "saleOrderReturnedId"), (std::vector<std::string>{"303"}));
  // Return amounts are negated by the query, so the stored 5.00 reads -5.00; a missing sex or age
  // reads as empty text, not NULL.
  EXPECT_EQ(ret.Get(0, "orderAmount"), "-5.00");
  EXPECT_EQ(ret.Get(0, "patientName"), "O'Neil");
  EXPECT_EQ(ret.Get(0, "patientSex"), "");
  EXPECT_EQ(ret.Get(0, "patientAge"), "");
}

TEST_F(NfkyOnMariaDb, ItemsOfAllowedGoodsByHeaderId) {
  Allow("G001");
  Allow(kGoods3);
  TTaveloStockIn in;
  in.stockInId = "102";
  // Only approved lines of allowed goods under header 102 come back, ordered by line number.
  db::Rows rows = database.Query(StockInItemSourceSql(erp, in));
  // G002 is not allowed; line 3 is not approved.
  ASSERT_EQ(Column(rows, "itemNo"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(rows.Get(0, "medicineCode"), "G001");
  EXPECT_EQ(rows.Get(0, "unitName"), "盒");
  EXPECT_DOUBLE_EQ(std::stod(rows.Get(0, "totalPrice")), 25);
  EXPECT_EQ(rows.Get(0, "productionDate"), "2020-01-01 00:00:00");
  EXPECT_EQ(rows.Get(0, "expiringDate"), "2022-01-01 00:00:00");
  Allow("G002");
  rows = database.Query(StockInItemSourceSql(erp, in));
  ASSERT_EQ(Column(rows, "itemNo"), (std::vector<std::string>{"1", "2"}));
  // The second item has no production date, which the query turns into empty text.
  EXPECT_EQ(rows.Get(1, "productionDate"), "");
  EXPECT_EQ(rows.Get(1, "expiringDate"), "2021-06-30 00:00:00");

  in.stockInId = "105";
  rows = database.Query(StockInItemSourceSql(erp, in));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.Get(0, "itemNo"), "0");
  EXPECT_EQ(rows.Get(0, "medicineCode"), kGoods3);
  EXPECT_EQ(rows.Get(0, "batchNumber"), "B'4");

  TTaveloStockOut out;
  out.stockOutId = "202";
  EXPECT_EQ(database.Query(StockOutItemSourceSql(erp, out)).size(), 1u);

  TTaveloSaleOrder sale;
  sale.saleOrderId = "302";
  rows = database.Query(SaleOrderItemSourceSql(erp, sale));
  ASSERT_EQ(Column(rows, "itemNo"), (std::vector<std::string>{"1", "2", "3"}));
  // Six splits of a goods split in twelve are half a pack at twelve times the price.
  EXPECT_DOUBLE_EQ(std::stod(rows.Get(1, "quantity")), 0.5);
  // Trace: 6 / 12 = 0.5 packs; a split price of 1.5 times 12 is 18 per pack; a total of 9 minus a
  // coupon of 1 leaves 8 paid.
  EXPECT_DOUBLE_EQ(std::stod(rows.Get(1, "unitPrice")), 18);
  EXPECT_DOUBLE_EQ(std::stod(rows.Get(1, "totalPrice")), 9);
  EXPECT_DOUBLE_EQ(std::stod(rows.Get(1, "couponPrice")), 1);
  EXPECT_DOUBLE_EQ(std::stod(rows.Get(1, "payPrice")), 8);
  EXPECT_EQ(rows.Get(1, "productionDate"), "2020-01-02 00:00:00");
  EXPECT_EQ(rows.Get(1, "expiringDate"), "");
  EXPECT_DOUBLE_EQ(std::stod(rows.Get(0, "quantity")), 2);

  TTaveloSaleOrderReturned ret;
  ret.saleOrderReturnedId = "303";
  rows = database.Query(SaleOrderReturnedItemSourceSql(erp, ret));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(std::stod(rows.Get(0, "quantity")), -1);
  EXPECT_DOUBLE_EQ(std::stod(rows.Get(0, "totalPrice")), -5);

  // Keys made to break out of their literal select nothing.
  for (const std::string key : {"x' or '1'='1", "\\' or 1=1 -- ;", "%"}) {
    // % finds nothing because the key is compared with =, not LIKE.
    sale.saleOrderId = key;
    EXPECT_TRUE(database.Query(SaleOrderItemSourceSql(erp, sale)).empty()) << key;
  }
}

TEST_F(NfkyOnMariaDb, MarksAreWrittenOnceIntoTheirOwnDocument) {
  const auto before = Marks();
  TTaveloStockIn in;
  in.sourceOrderCode = kReceipt105;
  in.uploadFlag = "1";
  // Marking 105 with flag 1 stamps its time and drops it from the new receipts.
  database.Execute(StockInMarkSourceSql(erp, in));
  EXPECT_EQ(Column(database.Query(StockInHeaderSourceSql(erp, {})), "sourceOrderCode"),
            (std::vector<std::string>{"RK102"}));
  const db::Rows marked = database.Query("select taveloFlag, taveloTime from t_warehouse_instore where id=105");
  EXPECT_EQ(marked.Get(0, "taveloFlag"), "1");
  EXPECT_NE(marked.Get(0, "taveloTime"), "");
  // Marks are final: a later -1 changes nothing.
  database.Execute("update t_warehouse_instore set taveloTime='2020-04-03 00:00:00' where id=105");
  // The time was set by hand so that a second stamp would show; the statement only touches rows
  // whose flag is still unset.
  in.uploadFlag = "-1";
  database.Execute(StockInMarkSourceSql(erp, in));
  const db::Rows again = database.Query("select taveloFlag, taveloTime from t_warehouse_instore where id=105");
  EXPECT_EQ(again.row(0), (std::vector<std::string>{"1", "2020-04-03 00:00:00"}));

  TTaveloStockOut out;
  out.sourceOrderCode = "CK202";
  out.uploadFlag = "-1";
  database.Execute(StockOutMarkSourceSql(erp, out));
  TTaveloSaleOrder sale;
  sale.sourceOrderCode = "LS302";
  sale.uploadFlag = "1";
  // A return of the same number is not a sale: only status 'A' is marked.
  TTaveloSaleOrderReturned wrongKind;
  wrongKind.sourceOrderCode = "LS302";
  wrongKind.uploadFlag = "-1";
  // This runs before the real sale mark. Had it matched, LS302 would already carry -1 and the
  // sale's flag 1 could not be written, so the expected 1 also shows it did not match.
  database.Execute(SaleOrderReturnedMarkSourceSql(erp, wrongKind));
  database.Execute(SaleOrderMarkSourceSql(erp, sale));
  TTaveloSaleOrderReturned ret;
  ret.sourceOrderCode = "LS303";
  ret.uploadFlag = "1";
  database.Execute(SaleOrderReturnedMarkSourceSql(erp, ret));

  auto after = Marks();
  // Expected rows start from the snapshot: 105 keeps its hand-set time, and the three documents
  // marked by statement get their flag and the word timed for their sysdate time.
  auto expected = before;
  for (auto& row : expected) {
    if (row[0] == kReceipt105) row = {kReceipt105, "1", "2020-04-03 00:00:00"};
    if (row[0] == "CK202" || row[0] == "LS302" || row[0] == "LS303") {
      row[1] = row[0] == "CK202" ? "-1" : "1";
      row[2] = "timed";
    }
  }
  for (auto& row : after)
    if (row[0] == "CK202" || row[0] == "LS302" || row[0] == "LS303") row[2] = row[2] == "null" ? "null" : "timed";
  EXPECT_EQ(after, expected);
  // With LS302 and LS303 marked, no new sale or return remains.
  EXPECT_TRUE(database.Query(SaleOrderHeaderSourceSql(erp, {})).empty());
  EXPECT_TRUE(database.Query(SaleOrderReturnedHeaderSourceSql(erp, {})).empty());
}

TEST_F(NfkyOnMariaDb, MarkKeysAndFlagsCannotWidenTheStatement) {
  const auto before = Marks();
  // None of these keys names a document, so each statement must change no row; RK102' -- would
  // reach RK102 only if its quote closed the literal.
  for (const std::string key : {"x' or '1'='1", "\\' or 1=1 -- ;", "%", "RK102' -- "}) {
    SCOPED_TRACE(key);
    TTaveloStockIn in;
    in.sourceOrderCode = key;
    in.uploadFlag = "1";
    database.Execute(StockInMarkSourceSql(erp, in));
    TTaveloSaleOrder sale;
    sale.sourceOrderCode = key;
    sale.uploadFlag = "1";
    database.Execute(SaleOrderMarkSourceSql(erp, sale));
  }
  // A flag that tries to set more than the mark is refused or stored as a
  // number; it never reaches another column or another document.
  TTaveloStockIn in;
  in.sourceOrderCode = "RK102";
  in.uploadFlag = "1', taveloTime=null, bizStateFlag='0";
  // Either outcome is accepted; the checks below only require that nothing outside the mark
  // changed.
  try {
    database.Execute(StockInMarkSourceSql(erp, in));
  } catch (const db::DbError&) {
  }
  const db::Rows rk102 = database.Query("select bizStateFlag from t_warehouse_instore where id=102");
  EXPECT_EQ(rk102.Get(0, "bizStateFlag"), "3");
  auto after = Marks();
  // RK102 may carry the mark, so it alone is skipped; every other row must match by position,
  // which relies on Marks keeping its order.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i][0] != "RK102") {
      EXPECT_EQ(after[i], before[i]) << after[i][0];
    }
  }
}

}  // namespace
}  // namespace tavelo
