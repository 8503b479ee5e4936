/*
 * Runs the log-store SQL builders against a real MariaDB database and checks that what they write
 * is read back exactly as given. Before each test the fixture creates a fresh database named for
 * that test, opens an ODBC connection to it and builds every log table. Tests then execute
 * generated inserts and updates, run the generated queries and compare named result columns. The
 * values are full of quotes, backslashes, Chinese text and injection-shaped pieces, to show that
 * such input is stored literally and matches only literally.
 */
#include <gtest/gtest.h>

#include "db/OdbcDatabase.h"
#include "engine/Preparation.h"
#include "store/UnitTaveloPlatform.h"
#include "support/MariaDb.h"
#include "support/TempHome.h"

namespace tavelo {
namespace {

using testing::MariaDb;

// Quote, backslash, Chinese text and the usual injection pieces in one value.
const std::string kNasty = "O'Brien \\ 阿莫西林 50% -- ; \\' or 1=1";

class MySqlLogStore : public ::testing::Test {
 protected:
  void SetUp() override {
    server.FreshDatabase(name);
    erp = server.NfkyErp(name);
    database.Open(server.ConnectionText(name));
    // Each entry of LogTableList supplies a build function that turns the erp into a create
    // statement; all are executed, so every log table exists, empty, when the test body starts.
    for (const auto& t : LogTableList()) database.Execute(t.build(erp));
  }

  // The MySQL allow sequence: existence query, then insert or update.
  void Allow(TTaveloMedicine m) {
    // A copy is changed so the fixture's erp keeps its own prepareStep. Step 1 produces the
    // existence query; a non-empty result picks step 101 for a code that already has a row and 201
    // for a new one, and the same builder then produces the statement that is executed.
    TTaveloErp e = erp;
    e.prepareStep = "1";
    const bool exists = !database.Query(MedicineAllowSql(e, m)).empty();
    e.prepareStep = exists ? "101" : "201";
    database.Execute(MedicineAllowSql(e, m));
  }

  // Collects one named column from every row in row order, so a query's ordering can be compared
  // as a single vector.
  std::vector<std::string> Column(const db::Rows& rows, const std::string& column) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.Get(i, column));
    return out;
  }

  MariaDb& server = MariaDb::Server();
  const std::string name = testing::DatabaseNameForTest();
  TTaveloErp erp;
  db::OdbcDatabase database;
};

// The common name is the name plus 通用, so name filters can be seen matching either column; the
// fixed manufacturer lets one manufacturer filter match several rows.
TTaveloMedicine Medicine(const std::string& code, const std::string& name, const std::string& allow) {
  TTaveloMedicine m;
  m.medicineCode = code;
  m.medicineName = name;
  m.medicineCommonName = name + "通用";
  m.manufacturer = "华北制药";
  m.medicineUnit = "盒";
  m.allowFlag = allow;
  m.uploadBill = "1";
  return m;
}

TEST_F(MySqlLogStore, CatalogueAllowUploadAndReview) {
  Allow(Medicine("A1", kNasty, "1"));
  Allow(Medicine("A2", "布洛芬", "1"));
  Allow(Medicine("A3", "维C", "0"));
  // A second decision changes only the flag and its time.
  TTaveloMedicine again = Medicine("A2", "改名", "0");
  // A2 already exists, so Allow takes step 101 here: the table still holds three rows and the new
  // name 改名 is not stored.
  Allow(again);
  db::Rows rows = database.Query("select medicineCode, medicineName, medicineCommonName, allowFlag, uploadFlag, "
                                 "uploadBill from taveloMedicine order by medicineCode");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.row(0), (std::vector<std::string>{"A1", kNasty, kNasty + "通用", "1", "0", "1"}));
  EXPECT_EQ(rows.row(1), (std::vector<std::string>{"A2", "布洛芬", "布洛芬通用", "0", "0", "1"}));

  // The upload sends what is allowed and not yet uploaded.
  TTaveloMedicine pending;
  // Only A1 qualifies: A2 was flipped to 0 above and A3 was never allowed.
  pending.allowFlag = "1";
  pending.uploadFlag = "0";
  EXPECT_EQ(Column(database.Query(MedicineLogQuerySql(erp, pending)), "medicineCode"),
            (std::vector<std::string>{"A1"}));
  // The uploaded name has padding, a quote and a backslash; the read below shows it stored trimmed
  // but otherwise literal.
  TTaveloMedicine uploaded = Medicine("A1", " 新名' \\ ", "");
  uploaded.uploadFlag = "1";
  database.Execute(MedicineUploadedSql(erp, uploaded));
  EXPECT_TRUE(database.Query(MedicineLogQuerySql(erp, pending)).empty());
  rows = database.Query("select medicineName, uploadFlag, uploadTime from taveloMedicine where medicineCode='A1'");
  EXPECT_EQ(rows.Get(0, "medicineName"), "新名' \\");
  EXPECT_EQ(rows.Get(0, "uploadFlag"), "1");
  EXPECT_NE(rows.Get(0, "uploadTime"), "");

  // Never uploaded first, then by code.
  EXPECT_EQ(Column(database.Query(MedicineLogQuerySql(erp, {})), "medicineCode"),
            (std::vector<std::string>{"A2", "A3", "A1"}));
  // Name filters over both name columns, values taken literally.
  TTaveloMedicine byName;
  // The value is trimmed before matching; every common name ends in 通用, so all three rows come
  // back in the unfiltered order.
  byName.medicineName = " 通用 ";
  EXPECT_EQ(Column(database.Query(MedicineLogQuerySql(erp, byName)), "medicineCode"),
            (std::vector<std::string>{"A2", "A3", "A1"}));
  byName.medicineName = "' \\";
  EXPECT_EQ(Column(database.Query(MedicineLogQuerySql(erp, byName)), "medicineCode"),
            (std::vector<std::string>{"A1"}));
}

TEST_F(MySqlLogStore, FilterValuesNeverChangeTheQuery) {
  Allow(Medicine("A1", "阿莫西林", "1"));
  Allow(Medicine(kNasty, kNasty, "1"));
  for (const std::string value : {"' or '1'='1", "\\' or 1=1 -- ", "x'; delete from taveloMedicine; --", "\\",
                                  "' or 1=1 #"}) {
    SCOPED_TRACE(value);
    TTaveloMedicine f;
    f.medicineCode = value;
    // The code filter is an exact comparison, so none of these values equals a stored code and
    // nothing comes back.
    EXPECT_TRUE(database.Query(MedicineLogQuerySql(erp, f)).empty());
    TTaveloMedicine byName;
    byName.medicineName = value;
    // The name filter matches a part of either name column; of these values only the lone
    // backslash occurs in the nasty name, which gives its single row.
    EXPECT_EQ(database.Query(MedicineLogQuerySql(erp, byName)).size(), value == "\\" ? 1u : 0u);
  }
  TTaveloMedicine exact;
  exact.medicineCode = kNasty;
  EXPECT_EQ(Column(database.Query(MedicineLogQuerySql(erp, exact)), "medicineName"),
            (std::vector<std::string>{kNasty}));
  // A like-filter keeps the user's own wildcards.
  TTaveloMedicine wildcard;
  wildcard.manufacturer = "华%药";
  // 华%药 matches 华北制药 in both rows because the percent sign is passed through as a wildcard.
  EXPECT_EQ(database.Query(MedicineLogQuerySql(erp, wildcard)).size(), 2u);
  EXPECT_EQ(database.Query("select count(*) n from taveloMedicine").Get(0, "n"), "2");
}

TEST_F(MySqlLogStore, StockHistoryJoinsTheCatalogue) {
  Allow(Medicine("A1", "阿莫西林", "1"));
  TTaveloStock s;
  s.medicineCode = "A1";
  s.stockQuantity = "12.5";
  database.Execute(StockLogInsertSql(erp, s));
  s.stockQuantity = "3";
  database.Execute(StockLogInsertSql(erp, s));
  s.medicineCode = "NOT-IN-CATALOGUE";
  database.Execute(StockLogInsertSql(erp, s));

  // Only the two A1 rows come back; the name is the catalogue's, since the stock rows were given
  // none, and uploadFlag 1 and an empty uploadNote are written by the insert.
  db::Rows rows = database.Query(StockLogQuerySql(erp, {}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.Get(0, "medicineName"), "阿莫西林");
  EXPECT_EQ(rows.Get(0, "uploadFlag"), "1");
  EXPECT_EQ(rows.Get(0, "uploadNote"), "");
  // Today is read from the server's clock, the same clock that stamps uploadTime, so the day
  // filter compares against the date the rows received.
  const std::string today = database.Query("select DATE_FORMAT(sysdate(),'%Y-%m-%d') d").Get(0, "d");
  TTaveloStock f;
  f.uploadTime = today;
  f.medicineName = "阿莫";
  EXPECT_EQ(database.Query(StockLogQuerySql(erp, f)).size(), 2u);
  f.uploadTime = "2999-01-01";
  EXPECT_TRUE(database.Query(StockLogQuerySql(erp, f)).empty());
}

// Fills every stored field for any of the four document types; quantity 0.5 and unitPrice 18 come
// back with the column scales checked below.
template <class Doc>
Doc Line(const std::string& code, const std::string& item) {
  Doc d;
  d.sourceOrderCode = code;
  d.orderTime = "2020-03-02 09:15:00";
  d.orderAmount = "28";
  d.couponAmount = "2";
  d.payAmount = "26";
  d.itemNo = item;
  d.medicineCode = "A1";
  d.medicineName = kNasty;
  d.medicineCommonName = "阿莫西林";
  d.specification = "0.25g";
  d.manufacturer = "华北制药";
  d.medicineUnit = "盒";
  d.quantity = "0.5";
  d.unitName = "盒";
  d.unitPrice = "18";
  d.totalPrice = "9";
  d.batchNumber = "B'1";
  d.productionDate = "";
  d.expiringDate = "2022-01-01 00:00:00";
  d.uploadFlag = "-1";   // not stored: log rows are uploaded rows
  d.uploadNote = "note";  // not stored either
  return d;
}

template <class Doc>
void FillSale(Doc& d) {
  d.SaleOrderFlag = "1";
  d.patientMobile = "13800000000";
  d.patientName = "张三";
  d.patientSex = "1";
  d.patientAge = "45";
}

TEST_F(MySqlLogStore, DocumentLogsStoreAndReviewEveryKind) {
  const std::string code = "LS'302\\";
  auto in = Line<TTaveloStockIn>(code, "1");
  auto out = Line<TTaveloStockOut>(code, "1");
  auto sale = Line<TTaveloSaleOrder>(code, "1");
  auto ret = Line<TTaveloSaleOrderReturned>(code, "1");
  FillSale(sale);
  FillSale(ret);
  ret.SaleOrderFlag = "2";
  database.Execute(StockInLogInsertSql(erp, in));
  database.Execute(StockOutLogInsertSql(erp, out));
  database.Execute(SaleOrderLogInsertSql(erp, sale));
  database.Execute(SaleOrderReturnedLogInsertSql(erp, ret));
  in.sourceOrderCode = "RK2";
  in.itemNo = "2";
  database.Execute(StockInLogInsertSql(erp, in));

  TTaveloStockIn inFilter;
  inFilter.sourceOrderCode = code;
  TTaveloStockOut outFilter;
  outFilter.sourceOrderCode = code;
  TTaveloSaleOrder saleFilter;
  saleFilter.sourceOrderCode = code;
  TTaveloSaleOrderReturned retFilter;
  retFilter.sourceOrderCode = code;
  // Each entry pairs a query with its own key column, which the insert leaves to the database and
  // which must come back non-empty.
  const struct {
    const char* kind;
    std::string sql;
    const char* id;
  } queries[] = {
      {"stock-in", StockInLogQuerySql(erp, inFilter), "stockInId"},
      {"stock-out", StockOutLogQuerySql(erp, outFilter), "stockOutId"},
      {"sale", SaleOrderLogQuerySql(erp, saleFilter), "saleOrderId"},
      {"sale return", SaleOrderReturnedLogQuerySql(erp, retFilter), "saleOrderReturnedId"},
  };
  for (const auto& q : queries) {
    SCOPED_TRACE(q.kind);
    const db::Rows rows = database.Query(q.sql);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows.Get(0, q.id), "");
    EXPECT_EQ(rows.Get(0, "sourceOrderCode"), code);
    EXPECT_EQ(rows.Get(0, "orderTime"), "2020-03-02 09:15:00");
    // Numbers come back formatted by the column's scale, e.g. amount 28 as 28.00, quantity 0.5 as
    // 0.5000 and unit price 18 as 18.000000.
    EXPECT_EQ(rows.Get(0, "orderAmount"), "28.00");
    EXPECT_EQ(rows.Get(0, "itemno"), "1");
    EXPECT_EQ(rows.Get(0, "medicineName"), kNasty);
    EXPECT_EQ(rows.Get(0, "quantity"), "0.5000");
    EXPECT_EQ(rows.Get(0, "unitPrice"), "18.000000");
    EXPECT_EQ(rows.Get(0, "batchNumber"), "B'1");
    EXPECT_EQ(rows.Get(0, "productionDate"), "");
    EXPECT_EQ(rows.Get(0, "expiringDate"), "2022-01-01 00:00:00");
    // The stored flag is 1 and the note empty whatever the document carried, since the insert
    // supplies both itself.
    EXPECT_EQ(rows.Get(0, "uploadFlag"), "1");
    EXPECT_NE(rows.Get(0, "uploadTime"), "");
    EXPECT_EQ(rows.Get(0, "uploadNote"), "");
  }
  const db::Rows sales = database.Query(SaleOrderReturnedLogQuerySql(erp, retFilter));
  EXPECT_EQ(sales.Get(0, "saleOrderFlag"), "2");
  EXPECT_EQ(sales.Get(0, "patientName"), "张三");
  EXPECT_EQ(sales.Get(0, "patientAge"), "45");

  // Other filters: by goods and name, by upload day, newest first.
  TTaveloStockIn byGoods;
  byGoods.medicineCode = " A1 ";
  byGoods.medicineName = "阿莫西林";
  byGoods.manufacturer = "华北";
  EXPECT_EQ(database.Query(StockInLogQuerySql(erp, byGoods)).size(), 2u);
  TTaveloStockIn future;
  future.uploadTime = "2999-12-31";
  EXPECT_TRUE(database.Query(StockInLogQuerySql(erp, future)).empty());
  // Moving RK2 back to a fixed day checks the day filter and the ordering together: from
  // 2020-05-01 both rows come back, the row stamped just now first; from 2020-05-02 RK2 drops out.
  database.Execute("update taveloStockIn set uploadTime='2020-05-01 00:00:00' where sourceOrderCode='RK2'");
  TTaveloStockIn since;
  since.uploadTime = "2020-05-01";
  EXPECT_EQ(Column(database.Query(StockInLogQuerySql(erp, since)), "sourceOrderCode"),
            (std::vector<std::string>{code, "RK2"}));
  since.uploadTime = "2020-05-02";
  EXPECT_EQ(Column(database.Query(StockInLogQuerySql(erp, since)), "sourceOrderCode"),
            (std::vector<std::string>{code}));
  // A key made to break out of its literal matches nothing.
  TTaveloSaleOrder injected;
  injected.sourceOrderCode = "x' or '1'='1";
  EXPECT_TRUE(database.Query(SaleOrderLogQuerySql(erp, injected)).empty());
  injected.sourceOrderCode = "\\' or 1=1 -- ;";
  EXPECT_TRUE(database.Query(SaleOrderLogQuerySql(erp, injected)).empty());
}

TEST_F(MySqlLogStore, InsertedValuesAreStoredAsGiven) {
  // The value tries to close the values list and run a delete, and ends in a backslash next to
  // where a closing quote would go.
  const std::string evil = "x'); delete from taveloStockIn; -- \\";
  auto in = Line<TTaveloStockIn>(evil, "1");
  in.batchNumber = evil;
  database.Execute(StockInLogInsertSql(erp, in));
  database.Execute(StockInLogInsertSql(erp, Line<TTaveloStockIn>("RK-2", "1")));
  const db::Rows rows = database.Query("select sourceOrderCode, batchNumber from taveloStockIn order by stockInId");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.row(0), (std::vector<std::string>{evil, evil}));
}

}  // namespace
}  // namespace tavelo
