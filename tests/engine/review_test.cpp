// The review searches: each tab's filter record and source, the date rule,
// the accepted database kinds, the row limits and the display rules.
#include <gtest/gtest.h>

#include "engine/EngineFakes.h"
#include "engine/Review.h"
#include "store/UnitTaveloPlatform.h"

namespace tavelo::testing {
namespace {

// Builds a filter in one expression by letting the lambda set fields on a default ReviewFilter.
ReviewFilter Filter(std::function<void(ReviewFilter&)> set) {
  ReviewFilter f;
  set(f);
  return f;
}

TEST(ReviewSql, EachTabBuildsItsFilterRecord) {
  const TTaveloErp nfky = GetErpKind(3), business = GetErpKind(10);
  struct Case {
    const char* what;
    ReviewTab tab;
    TTaveloErp erp;
    ReviewFilter filter;
    std::string expected;
  };
  // The expected SQL comes from the per-record builders, so each case fixes how ReviewSql maps the
  // screen's filter onto a record. Text is trimmed, so " G1 " becomes "G1" and "华北 " becomes "华北".
  TTaveloMedicine logFilter;
  logFilter.medicineCode = "G1";
  logFilter.medicineName = "阿莫";
  logFilter.manufacturer = "华北";
  // The catalogue log query adds allowFlag "1" on its own. Edit mode with text drops it again
  // (editFilter).
  logFilter.allowFlag = "1";
  TTaveloMedicine editFilter = logFilter;
  editFilter.allowFlag.clear();
  TTaveloMedicine selected;
  // In edit mode with only blank text, the default selected box becomes uploadBill "1". Clearing
  // selected gives an empty record instead.
  selected.uploadBill = "1";
  TTaveloStock stockLog;
  // On the stock log the day goes into uploadTime. Current stock ignores the date and reads the
  // source through StockSourceSql.
  stockLog.uploadTime = "2020-05-01";
  stockLog.medicineName = "布洛芬";
  TTaveloStock stockNow;
  stockNow.medicineName = "布洛芬";
  stockNow.manufacturer = "x";
  // A document of only spaces counts as none, so the day still applies to stock-in.
  TTaveloStockIn byDay;
  byDay.medicineName = "阿莫";
  byDay.uploadTime = "2020-05-01";
  TTaveloSaleOrder byDocument;
  // With a document number the date is dropped and only the trimmed number is kept, quote and all.
  // Quoting it is left to the builder.
  byDocument.sourceOrderCode = "LS'302";
  TTaveloSaleOrderReturned returnsByDay;
  returnsByDay.uploadTime = "2020-05-01";
  TTaveloStockOut outByDay;
  outByDay.uploadTime = "2020-05-01";
  TTaveloPharmacy pharmacyLog;
  pharmacyLog.pharmacyName = "仁心";
  pharmacyLog.allowFlag = "1";
  TTaveloPharmacy pharmacyAll;
  // A pharmacy edit without the selected box gives allowFlag "0". With the box and no text it
  // gives "1". With any text, such as the address, it gives no allowFlag at all.
  pharmacyAll.allowFlag = "0";
  TTaveloPharmacy pharmacyByAddress;
  pharmacyByAddress.pharmacyAddress = "厦门";

  const std::vector<Case> cases = {
      {"catalogue log", ReviewTab::Catalogue, nfky,
       Filter([](ReviewFilter& f) { f.code = " G1 "; f.name = "阿莫"; f.manufacturer = "华北 "; }),
       MedicineLogQuerySql(nfky, logFilter)},
      {"catalogue edit with text", ReviewTab::Catalogue, nfky,
       Filter([](ReviewFilter& f) { f.edit = true; f.code = "G1"; f.name = " 阿莫"; f.manufacturer = "华北"; }),
       MedicineSourceSql(nfky, editFilter)},
      {"catalogue edit, selected", ReviewTab::Catalogue, nfky,
       Filter([](ReviewFilter& f) { f.edit = true; f.code = "  "; }), MedicineSourceSql(nfky, selected)},
      {"catalogue edit, not selected", ReviewTab::Catalogue, nfky,
       Filter([](ReviewFilter& f) { f.edit = true; f.selected = false; }), MedicineSourceSql(nfky, {})},
      {"stock log", ReviewTab::Stock, nfky,
       Filter([](ReviewFilter& f) { f.date = "2020-05-01"; f.name = "布洛芬"; }), StockLogQuerySql(nfky, stockLog)},
      {"current stock, blank date", ReviewTab::Stock, nfky,
       Filter([](ReviewFilter& f) { f.current = true; f.name = "布洛芬"; f.manufacturer = "x"; }),
       StockSourceSql(nfky, stockNow)},
      {"stock-in by day", ReviewTab::StockIn, nfky,
       Filter([](ReviewFilter& f) { f.date = "2020-05-01"; f.name = "阿莫"; f.document = "  "; }),
       StockInLogQuerySql(nfky, byDay)},
      {"stock-out by day", ReviewTab::StockOut, nfky, Filter([](ReviewFilter& f) { f.date = "2020-05-01"; }),
       StockOutLogQuerySql(nfky, outByDay)},
      {"sales by document, any day", ReviewTab::Sales, nfky,
       Filter([](ReviewFilter& f) { f.date = "2020-05-01"; f.document = " LS'302 "; }),
       SaleOrderLogQuerySql(nfky, byDocument)},
      {"sale returns by day", ReviewTab::SaleReturns, nfky, Filter([](ReviewFilter& f) { f.date = "2020-05-01"; }),
       SaleOrderReturnedLogQuerySql(nfky, returnsByDay)},
      {"pharmacy log", ReviewTab::Pharmacies, business, Filter([](ReviewFilter& f) { f.name = "仁心"; }),
       PharmacyLogQuerySql(business, pharmacyLog)},
      {"pharmacy edit, not selected", ReviewTab::Pharmacies, business,
       Filter([](ReviewFilter& f) { f.edit = true; f.selected = false; }), PharmacySourceSql(business, pharmacyAll)},
      {"pharmacy edit with text", ReviewTab::Pharmacies, business,
       Filter([](ReviewFilter& f) { f.edit = true; f.address = "厦门"; }),
       PharmacySourceSql(business, pharmacyByAddress)},
  };
  for (const auto& c : cases) {
    // Keeps a case from passing when both sides are empty strings.
    EXPECT_FALSE(c.expected.empty()) << c.what;
    EXPECT_EQ(ReviewSql(c.tab, c.erp, c.filter), c.expected) << c.what;
  }
  // The selected box on the pharmacy tab with no text filter.
  TTaveloPharmacy on;
  on.allowFlag = "1";
  EXPECT_EQ(ReviewSql(ReviewTab::Pharmacies, business, Filter([](ReviewFilter& f) { f.edit = true; })),
            PharmacySourceSql(business, on));
}

// A date of only spaces counts as blank. Each dated tab throws invalid_argument with
// kReviewDateMissing before building any SQL.
TEST(ReviewSql, TheDateIsRequiredWhereThePickerCounts) {
  const TTaveloErp nfky = GetErpKind(3);
  for (ReviewTab tab : {ReviewTab::Stock, ReviewTab::StockIn, ReviewTab::StockOut, ReviewTab::Sales,
                        ReviewTab::SaleReturns}) {
    // Even with a document number, which means the date is not applied.
    const ReviewFilter f = Filter([](ReviewFilter& f) { f.date = " "; f.document = "LS302"; });
    try {
      ReviewSql(tab, nfky, f);
      // Reached only when ReviewSql returned without throwing.
      ADD_FAILURE() << static_cast<int>(tab);
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), kReviewDateMissing);
    }
  }
  // Current stock and the catalogue take no date, so an empty one is accepted.
  EXPECT_NO_THROW(ReviewSql(ReviewTab::Stock, nfky, Filter([](ReviewFilter& f) { f.current = true; })));
  EXPECT_NO_THROW(ReviewSql(ReviewTab::Catalogue, nfky, {}));
}

// The database kind is matched whatever its case ("mssql2000" and "MSSQL2016"). mysql-odbc is
// accepted for every tab but pharmacies, and oracle for none.
TEST(ReviewKinds, PharmaciesOnSqlServerOnly) {
  struct Case {
    const char* dbType;
    bool pharmacies;
    bool others;
  };
  for (const Case& c : std::vector<Case>{{"mssql2000", true, true},
                                         {"MSSQL2016", true, true},
                                         {"mysql-odbc", false, true},
                                         {"oracle", false, false}}) {
    TTaveloErp erp = GetErpKind(10);
    erp.dbType = c.dbType;
    EXPECT_EQ(ReviewAcceptsKind(ReviewTab::Pharmacies, erp), c.pharmacies) << c.dbType;
    for (ReviewTab tab : {ReviewTab::Catalogue, ReviewTab::Stock, ReviewTab::Sales})
      EXPECT_EQ(ReviewAcceptsKind(tab, erp), c.others) << c.dbType;
  }
  // On mysql-odbc the pharmacy search leaves the grid empty without running.
  RecordingDatabase db;
  // RecordingDatabase keeps each call made to it, so an empty list proves nothing ran.
  const ReviewResult r = RunReview(db, GetErpKind(3), ReviewTab::Pharmacies, {});
  EXPECT_FALSE(r.kindAccepted);
  EXPECT_TRUE(db.calls.empty());
}

// With a limit of 5000 the catalogue keeps the first 5000 of 7000 rows. Exactly 5000 also gives
// the message, while 4999 gives none. Pharmacies keep all 6000 rows but still warn, and sales
// neither cut nor warn.
TEST(ReviewLimit, CatalogueCutsAtTheLimitPharmaciesShowAll) {
  struct Case {
    ReviewTab tab;
    int erp;
    std::size_t returned;
    std::size_t shown;
    std::string message;
  };
  const std::vector<Case> cases = {
      {ReviewTab::Catalogue, 3, 7000, 5000, "返回行数为7000 只显示前5000 请增加过滤条件！"},
      {ReviewTab::Catalogue, 3, 5000, 5000, "返回行数为5000 只显示前5000 请增加过滤条件！"},
      {ReviewTab::Catalogue, 3, 4999, 4999, ""},
      {ReviewTab::Pharmacies, 10, 6000, 6000, "返回行数为6000 只显示前6000 请增加过滤条件！"},
      {ReviewTab::Pharmacies, 10, 4999, 4999, ""},
      {ReviewTab::Sales, 3, 6000, 6000, ""},
  };
  for (const auto& c : cases) {
    RecordingDatabase db;
    // Row i holds the text of i. The last shown row then being shown - 1 proves that the first
    // rows are kept in their order.
    db.answerFn = [&c](const std::string&) {
      std::vector<std::vector<std::string>> rows;
      for (std::size_t i = 0; i < c.returned; ++i) rows.push_back({std::to_string(i)});
      return MakeRows({"medicineCode"}, rows);
    };
    const ReviewResult r =
        RunReview(db, GetErpKind(c.erp), c.tab, Filter([](ReviewFilter& f) { f.date = "2020-01-01"; }));
    EXPECT_EQ(r.resultRows, c.returned);
    ASSERT_EQ(r.rows.size(), c.shown) << c.returned;
    EXPECT_EQ(r.rows.row(c.shown - 1).at(0), std::to_string(c.shown - 1));
    EXPECT_EQ(r.limitMessage, c.message);
  }
}

TEST(ReviewOrder, ADocumentsLinesStayTogetherWithinAnUploadTime) {
  // The database returns lines of one upload time in any order.
  RecordingDatabase db;
  db.answerFn = [](const std::string&) {
    return MakeRows({"saleOrderId", "sourceOrderCode", "uploadTime"}, {{"5", "LS2", "2020-05-01 10:00:00"},
                                                                        {"12", "LS9", "2020-05-02 08:00:00"},
                                                                        {"3", "LS1", "2020-05-01 10:00:00"},
                                                                        {"6", "LS2", "2020-05-01 10:00:00"},
                                                                        {"4", "LS1", "2020-05-01 10:00:00"},
                                                                        {"11", "LS9", "2020-05-02 08:00:00"}});
  };
  ReviewFilter day;
  day.date = "2020-05-01";
  const ReviewResult r = RunReview(db, GetErpKind(3), ReviewTab::Sales, day);
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < r.rows.size(); ++i) ids.push_back(r.rows.row(i).at(0));
  // Rows come back newest upload time first, then by ascending id. Of the 2020-05-01 lines this
  // puts LS1 (3, 4) before LS2 (5, 6), although the database mixed them.
  EXPECT_EQ(ids, (std::vector<std::string>{"11", "12", "3", "4", "5", "6"}));
  // resultRows counts every row returned; nothing is cut on the sales tab.
  EXPECT_EQ(r.resultRows, 6u);
}

// ReviewDisplayText picks its rule by field name and tab. uploadTime is cut to the minute and
// allowTime to the day. Sex 0 is drawn blank, 1 as "男", 2 as "女" and 3 as "未知". Age 0 is drawn
// blank. On stock-in the sex value is drawn unchanged.
TEST(ReviewDisplay, TimesSexAndAge) {
  struct Case {
    ReviewTab tab;
    const char* field;
    const char* value;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {ReviewTab::Stock, "uploadTime", "2020-05-01 14:03:59", "2020-05-01 14:03"},
      {ReviewTab::Catalogue, "uploadTime", "", ""},
      {ReviewTab::Catalogue, "allowTime", "2020-05-01 14:03:59", "2020-05-01"},
      {ReviewTab::Pharmacies, "allowTime", "2020-05-01 14:03:59", "2020-05-01"},
      {ReviewTab::Sales, "patientSex", "0", ""},
      {ReviewTab::Sales, "patientSex", "1", "男"},
      {ReviewTab::SaleReturns, "patientSex", "2", "女"},
      {ReviewTab::Sales, "patientSex", "3", "未知"},
      {ReviewTab::Sales, "patientAge", "0", ""},
      {ReviewTab::Sales, "patientAge", "45", "45"},
      {ReviewTab::StockIn, "patientSex", "1", "1"},
      {ReviewTab::Catalogue, "medicineName", "阿莫西林", "阿莫西林"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReviewDisplayText(c.tab, c.field, c.value), c.shown) << c.field << c.value;
}

}  // namespace
}  // namespace tavelo::testing
