// The review searches read in pages hand over the rows the one-query search
// shows, in its order, whatever the page size: lines of one upload time
// across a page's end, rows without an upload time, filters; and the stock
// history's retention deletes only old stock figures.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/Preparation.h"
#include "engine/Retention.h"
#include "engine/Review.h"
#include "engine/ReviewColumns.h"
#include "erp/NfkyFixture.h"
#include "support/TempHome.h"

namespace tavelo::testing {
namespace {

class ReviewStream : public ::testing::Test {
 protected:
  void SetUp() override {
    server.FreshDatabase(name);
    database.Open(server.ConnectionText(name));
    erp = server.NfkyErp(name);
    for (const auto& t : LogTableList()) database.Execute(t.build(erp));
    ASSERT_TRUE(UpgradeLogStore(database, erp).errors.empty());
    database.Execute("insert into taveloMedicine(medicineCode, medicineName, medicineCommonName, allowFlag) values "
                     "('A1', '布洛芬', '布洛芬', 1), ('A2', '阿莫西林', '阿莫西林', 1)");
    // 40 lines in documents of 1 to 5 lines; several documents share an
    // upload time; the last ones have none.
    const char* times[] = {"'2020-05-01 10:00:00'", "'2020-05-02 08:00:00'", "'2020-05-01 10:00:00'",
                           "'2020-04-30 23:59:59'", "'2020-05-03 00:00:00'", "NULL"};
    int line = 0;
    for (int doc = 0; line < 40; ++doc) {
      const std::string time = times[doc % 6];
      for (int k = 0; k <= doc % 5 && line < 40; ++k, ++line) {
        const std::string code = line % 3 ? "A1" : "A2";
        const std::string name = code == "A1" ? "布洛芬" : "阿莫西林";
        for (const char* table : {"taveloSaleOrder", "taveloStockIn"}) {
          const bool sale = std::string(table) == "taveloSaleOrder";
          database.Execute(std::string("insert into ") + table + "(" + (sale ? "saleOrderFlag, " : "") +
                           "sourceOrderCode, orderTime, itemNo, medicineCode, medicineName, unitName, uploadFlag, "
                           "uploadTime, uploadNote) values (" + (sale ? "1, " : "") + "'D" + std::to_string(doc % 4) +
                           "', '2020-05-01', " + std::to_string(k + 1) + ", '" + code + "', '" + name + "', '盒', 1, " +
                           time + ", '')");
        }
        database.Execute("insert into taveloStock(medicineCode, stockQuantity, uploadFlag, uploadTime, uploadNote) "
                         "values ('" + code + "', " + std::to_string(line) + ", 1, " + time + ", '')");
      }
    }
  }

  struct Streamed {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    ReviewStreamResult result;
  };
  Streamed Stream(ReviewTab tab, const ReviewFilter& filter, std::size_t pageRows, std::size_t limit = 5000) {
    Streamed s;
    int columnCalls = 0;
    s.result = StreamReview(
        database, erp, tab, filter,
        [&](const std::vector<std::string>& c) {
          ++columnCalls;
          s.columns = c;
        },
        [&](std::vector<std::string>& r) { s.rows.push_back(r); }, limit, pageRows);
    EXPECT_EQ(columnCalls, 1);
    return s;
  }
  static std::vector<std::vector<std::string>> All(const db::Rows& rows) {
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.row(i));
    return out;
  }

  MariaDb& server = MariaDb::Server();
  const std::string name = DatabaseNameForTest();
  db::OdbcDatabase database;
  TTaveloErp erp;
  TempHome home;  // the error day log of the refused retention
};

TEST_F(ReviewStream, PagesGiveTheRowsOfTheOneQuerySearch) {
  struct Case {
    const char* what;
    ReviewTab tab;
    ReviewFilter filter;
    std::size_t rows;  // of the search
  };
  ReviewFilter day, dayName, document, stockDay, stockName;
  day.date = "2020-05-01";
  dayName.date = "2020-05-01";
  dayName.name = "布洛芬";
  document.date = "2020-05-01";
  document.document = "D3";  // no date: lines without an upload time too
  stockDay.date = "2020-05-01";
  stockName.date = "2000-01-01";
  stockName.name = "阿莫";
  const Case cases[] = {
      {"sales by day", ReviewTab::Sales, day, 28},
      {"sales by day and name", ReviewTab::Sales, dayName, 18},
      {"sales by document", ReviewTab::Sales, document, 9},
      {"stock-in by day", ReviewTab::StockIn, day, 28},
      {"stock-in by document", ReviewTab::StockIn, document, 9},
      {"stock by day", ReviewTab::Stock, stockDay, 28},
      {"stock by name", ReviewTab::Stock, stockName, 13},
  };
  for (const auto& c : cases) {
    const ReviewResult whole = RunReview(database, erp, c.tab, c.filter);
    ASSERT_EQ(whole.rows.size(), c.rows) << c.what;
    for (const std::size_t page : {1u, 3u, 7u, 1000u}) {
      SCOPED_TRACE(std::string(c.what) + ", pages of " + std::to_string(page));
      const Streamed s = Stream(c.tab, c.filter, page);
      EXPECT_EQ(s.columns, whole.rows.columns());
      EXPECT_EQ(s.result.resultRows, c.rows);
      EXPECT_EQ(s.result.shownRows, c.rows);
      if (c.tab != ReviewTab::Stock) {
        EXPECT_EQ(s.rows, All(whole.rows));
        continue;
      }
      // The stock history has no order within one upload time; pages give
      // the newest id first.
      auto expected = All(whole.rows), got = s.rows;
      const auto time = static_cast<std::size_t>(whole.rows.ColumnIndex("uploadTime"));
      const auto id = static_cast<std::size_t>(whole.rows.ColumnIndex("stockId"));
      std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        return a[time] != b[time] ? a[time] > b[time] : std::stoll(a[id]) > std::stoll(b[id]);
      });
      EXPECT_EQ(got, expected);
    }
  }
  // A store without the index on uploadTime is read in one query, with the
  // same rows in the same order.
  database.Execute("drop index IX_taveloSaleOrder_uploadTime on taveloSaleOrder");
  for (const ReviewFilter& filter : {day, document}) {
    const ReviewResult whole = RunReview(database, erp, ReviewTab::Sales, filter);
    const Streamed s = Stream(ReviewTab::Sales, filter, 3);
    EXPECT_EQ(s.rows, All(whole.rows));
    EXPECT_EQ(s.result.resultRows, whole.rows.size());
  }
}

// A grid's pages in any order it can ask for: read one after another from
// the start each page hands out, they are the one query ordered the same way
// (ties on the order broken by the id), and the count is that query's rows.
TEST_F(ReviewStream, PagerReadsEveryOrderAndCounts) {
  struct Case {
    const char* what;
    ReviewTab tab;
    ReviewFilter filter;
    const char* field;  // the column sorted by; nullptr: the row numbers turned round
    bool descending;
    const char* order;  // the one query's order
  };
  ReviewFilter all, document;
  all.date = "2000-01-01";  // every line with an upload time
  document.date = "2020-05-01";
  document.document = "D3";  // lines without an upload time too
  const Case cases[] = {
      {"sales oldest first", ReviewTab::Sales, all, nullptr, true, "a.uploadTime asc, a.saleOrderId asc"},
      {"a document oldest first", ReviewTab::StockIn, document, nullptr, true, "a.uploadTime asc, a.stockInId asc"},
      {"stock oldest first", ReviewTab::Stock, all, nullptr, true, "a.uploadTime asc, a.stockId asc"},
      {"sales by document", ReviewTab::Sales, all, "sourceOrderCode", false,
       "a.sourceOrderCode asc, a.saleOrderId asc"},
      {"sales by name, down", ReviewTab::Sales, all, "medicineName", true, "a.medicineName desc, a.saleOrderId desc"},
      {"stock-in by an empty quantity", ReviewTab::StockIn, document, "quantity", true,
       "a.quantity desc, a.stockInId desc"},
      {"stock by quantity", ReviewTab::Stock, all, "stockQuantity", false, "a.stockQuantity asc, a.stockId asc"},
      {"stock by name, down", ReviewTab::Stock, all, "medicineName", true, "b.medicineName desc, a.stockId desc"},
  };
  const std::string own = "\r\n order by a.uploadTime desc ";
  for (const auto& c : cases) {
    int column = kReviewNumberColumn;
    const auto& columns = ReviewColumns(c.tab);
    for (std::size_t i = 0; c.field && i < columns.size(); ++i)
      if (columns[i].fill == c.field) column = static_cast<int>(i);
    ASSERT_TRUE(!c.field || column != kReviewNumberColumn) << c.what;
    const ReviewFilter& filter = c.filter;
    std::string sql = ReviewSql(c.tab, erp, filter);
    ASSERT_EQ(sql.substr(sql.size() - own.size()), own);
    sql = sql.substr(0, sql.size() - own.size()) + " order by " + c.order;
    const db::Rows whole = database.Query(sql);
    ASSERT_GT(whole.size(), 8u) << c.what;
    for (const std::size_t pageRows : {1u, 3u, 7u, 1000u}) {
      SCOPED_TRACE(std::string(c.what) + ", pages of " + std::to_string(pageRows));
      const ReviewPager pager(erp, c.tab, filter, ReviewPageOrder{column, c.descending}, pageRows);
      EXPECT_TRUE(pager.Sortable(column));
      EXPECT_EQ(pager.Count(database), whole.size());
      std::vector<std::vector<std::string>> got;
      ReviewPageStart start;
      for (int guard = 0; guard < 100; ++guard) {
        ReviewPage page = pager.Read(database, start);
        // A page read again from its start gives the same rows.
        EXPECT_EQ(pager.Read(database, start).rows, page.rows);
        for (auto& r : page.rows) got.push_back(std::move(r));
        if (page.last) break;
        start = page.next;
      }
      EXPECT_EQ(got, All(whole));
    }
  }
  // Columns without a field of the query cannot order it.
  const ReviewPager pager(erp, ReviewTab::Sales, all);
  EXPECT_FALSE(pager.Sortable(kReviewCheckColumn));
  EXPECT_FALSE(pager.Sortable(999));
  EXPECT_THROW(pager.WithOrder(ReviewPageOrder{kReviewCheckColumn, false}), std::invalid_argument);
}

TEST_F(ReviewStream, OtherTabsStreamTheirOneQueryAndTheCatalogueStopsAtItsLimit) {
  ReviewFilter current;
  current.current = true;
  const Streamed catalogue = Stream(ReviewTab::Catalogue, {}, 1000, 1);
  EXPECT_EQ(catalogue.rows.size(), 1u);
  EXPECT_EQ(catalogue.result.resultRows, 2u);
  EXPECT_EQ(catalogue.result.limitMessage, "返回行数为2 只显示前1 请增加过滤条件！");
  EXPECT_EQ(catalogue.rows, std::vector<std::vector<std::string>>{
                                All(RunReview(database, erp, ReviewTab::Catalogue, {}, 1).rows).at(0)});
  // A blank date is refused before anything runs; an unaccepted kind runs nothing.
  EXPECT_THROW(Stream(ReviewTab::Sales, {}, 10), std::invalid_argument);
  int calls = 0;
  const ReviewStreamResult pharmacies = StreamReview(
      database, erp, ReviewTab::Pharmacies, {}, [&](const std::vector<std::string>&) { ++calls; },
      [&](std::vector<std::string>&) { ++calls; });
  EXPECT_FALSE(pharmacies.kindAccepted);
  EXPECT_EQ(calls, 0);
}

TEST_F(ReviewStream, RetentionDeletesOnlyOldStockFigures) {
  // Figure n is n days less 12 hours old: none sits on the edge of 10 days.
  database.Execute("update taveloStock set uploadTime = date_sub(sysdate(), interval stockId * 24 - 12 hour) "
                   "where uploadTime is not null");
  const auto count = [&](const std::string& table, const std::string& where = "1=1") {
    return std::stoi(database.Query("select count(*) from " + table + " where " + where).row(0).at(0));
  };
  const int stock = count("taveloStock"), nulls = count("taveloStock", "uploadTime is null");
  const int sales = count("taveloSaleOrder"), stockIn = count("taveloStockIn");
  ASSERT_GT(nulls, 0);
  ASSERT_EQ(count("taveloStock", "uploadTime < date_sub(sysdate(), interval 10 day)"), stock - nulls - 10);

  // 0 keeps everything.
  EXPECT_EQ(PruneStockHistory(database, erp, 0).deleted, 0);
  EXPECT_EQ(count("taveloStock"), stock);

  // Batches of 4, at most 3 of them: a first run leaves the rest for later.
  RetentionReport first = PruneStockHistory(database, erp, 10, {}, 4, 3);
  EXPECT_EQ(first.deleted, 12);
  EXPECT_FALSE(first.finished);
  RetentionReport rest = PruneStockHistory(database, erp, 10, {}, 4, 100);
  EXPECT_TRUE(rest.finished);
  EXPECT_TRUE(rest.error.empty());
  EXPECT_EQ(first.deleted + rest.deleted, stock - nulls - 10);
  EXPECT_EQ(count("taveloStock"), 10 + nulls);  // the last ten days and the figures without a time
  EXPECT_EQ(count("taveloStock", "uploadTime < date_sub(sysdate(), interval 10 day)"), 0);
  EXPECT_EQ(count("taveloSaleOrder"), sales);  // documents are never deleted
  EXPECT_EQ(count("taveloStockIn"), stockIn);

  // A stop asked for ends the run before a batch; inside a transaction it
  // runs nothing.
  database.Execute("update taveloStock set uploadTime = '2001-01-01' where uploadTime is not null");
  EXPECT_EQ(PruneStockHistory(database, erp, 10, [] { return true; }).deleted, 0);
  database.BeginTransaction();
  const RetentionReport inside = PruneStockHistory(database, erp, 10);
  database.Rollback();
  EXPECT_EQ(inside.deleted, 0);
  EXPECT_FALSE(inside.error.empty());
  EXPECT_EQ(count("taveloStock"), 10 + nulls);
}

}  // namespace
}  // namespace tavelo::testing
