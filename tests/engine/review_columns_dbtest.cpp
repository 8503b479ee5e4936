// Every field a review grid names is a column of the query its tab runs, in
// every mode, on an nfky database of the private MariaDB server.
#include <gtest/gtest.h>

#include "engine/Preparation.h"
#include "engine/ReviewColumns.h"
#include "erp/NfkyFixture.h"

namespace tavelo::testing {
namespace {

TEST(ReviewColumnsOnMariaDb, EveryGridFieldIsAColumnOfItsQuery) {
  MariaDb& server = MariaDb::Server();
  const std::string name = server.FreshDatabase(DatabaseNameForTest());
  db::OdbcDatabase database;
  database.Open(server.ConnectionText(name));
  RunAll(database, NfkySchema());
  RunAll(database, NfkyRows());
  const TTaveloErp erp = server.NfkyErp(name);
  PrepareLogStore(database, erp, "2020-03-01");

  struct Case {
    const char* what;
    ReviewTab tab;
    ReviewFilter filter;
  };
  // Each filter turns on one mode: edit for the catalogue, current for the stock, and a date for
  // the dated tabs, which refuse a blank one.
  ReviewFilter edit, current, day;
  edit.edit = true;
  current.current = true;
  day.date = "2020-05-01";
  const std::vector<Case> cases = {
      {"catalogue", ReviewTab::Catalogue, {}},        {"catalogue, edit", ReviewTab::Catalogue, edit},
      {"stock", ReviewTab::Stock, day},               {"current stock", ReviewTab::Stock, current},
      {"stock-in", ReviewTab::StockIn, day},          {"stock-out", ReviewTab::StockOut, day},
      {"sales", ReviewTab::Sales, day},               {"sale returns", ReviewTab::SaleReturns, day},
  };
  for (const auto& c : cases) {
    // Only the result's column names matter here, so the rows that the fixture data yields are
    // never read.
    const db::Rows rows = database.Query(ReviewSql(c.tab, erp, c.filter));
    // The ASSERT ends the whole test at the first case whose query gives no columns, since every
    // lookup below would then fail.
    ASSERT_FALSE(rows.columns().empty()) << c.what;
    for (const auto& column : ReviewColumns(c.tab)) {
      // A column whose field or fill is empty has nothing to look up. ColumnIndex gives a negative
      // index for a name the result lacks, which the GE 0 checks catch.
      if (!column.field.empty()) EXPECT_GE(rows.ColumnIndex(column.field), 0) << c.what << ": " << column.field;
      if (!column.fill.empty()) EXPECT_GE(rows.ColumnIndex(column.fill), 0) << c.what << ": " << column.fill;
    }
  }
}

}  // namespace
}  // namespace tavelo::testing
