/*
 * Checks the SQL text that splits a review log query into pages. The forms covered are keyset
 * pages that continue after the last row's upload time and id, a row count, sorted pages with an
 * offset, and batched deletes of old stock figures. Each test builds the review query for a MySQL
 * kind and a SQL Server kind, cuts its trailing order by off by length, and rebuilds the expected
 * page text from those pieces, so the checks hold whatever the query's columns and filters are.
 * Each builder returns an empty string for input it refuses, and the case tables check those
 * refusals next to the accepted forms.
 */
#include <gtest/gtest.h>

#include "store/LogStoreCatalogue.h"
#include "store/LogStorePages.h"
#include "store/UnitTaveloPlatform.h"

namespace tavelo {
namespace {

// Takes the ERP kind of ordinal 3 and overrides only its database type, so each case picks its
// dialect by that text alone.
TTaveloErp Kind(const char* dbType) {
  TTaveloErp e = GetErpKind(3);
  e.dbType = dbType;
  return e;
}

// A key marked as given that names the upload time and id of the last row already shown; the cases
// pass an empty key {} to ask for the first page.
LogPageKey After(const char* time, const char* id) {
  LogPageKey k;
  k.given = true;
  k.uploadTime = time;
  k.id = id;
  return k;
}

TEST(LogPageSql, PagesOfAReviewQueryInBothDialects) {
  TTaveloSaleOrder f;
  f.uploadTime = "2020-05-01";
  f.medicineName = "阿莫";
  const std::string my = SaleOrderLogQuerySql(Kind("mysql-odbc"), f);
  const std::string ms = SaleOrderLogQuerySql(Kind("mssql2008"), f);
  const std::string order = "\r\n order by a.uploadTime desc ";
  // The substr calls below cut by the length of this order by, so the assert stops the test before
  // they cut at a wrong place if the query ends differently.
  ASSERT_EQ(my.substr(my.size() - order.size()), order);
  // Skips the 8 characters of " SELECT " and takes the rest up to the order by (size minus order
  // size minus 8), then puts STRAIGHT_JOIN in front, which makes MySQL join the tables in the
  // order written.
  const std::string myBody =
      " SELECT STRAIGHT_JOIN " + my.substr(std::string(" SELECT ").size(), my.size() - order.size() - 8);
  const std::string msBody = ms.substr(0, ms.size() - order.size());
  // SQL Server has no limit clause, so its pages put top N between SELECT and this tail instead.
  const std::string msTail = msBody.substr(std::string(" SELECT ").size());
  // The id becomes a second sort key so rows sharing an upload time have a fixed order and a key
  // (time, id) names one place in it.
  const std::string newOrder = "\r\n order by a.uploadTime desc, a.saleOrderId desc ";
  struct Case {
    const char* name;
    std::string actual, expected;
  };
  // Descending pages after a key take rows of an earlier time, rows of the same time with a
  // smaller id, then rows with no time, which sort last going down. A key without a time, as in
  // "after no time", reaches only untimed rows with a smaller id. SQL Server reads the key time
  // through convert style 121, which keeps milliseconds such as .123. An id column that is not a
  // plain name, zero rows, a query other than this review query or an unknown kind all give an
  // empty string.
  const Case cases[] = {
      {"first my", LogPageSql(Kind("mysql-odbc"), my, "saleOrderId", {}, 1000), myBody + newOrder + "limit 1000"},
      {"first ms", LogPageSql(Kind("mssql2008"), ms, "saleOrderId", {}, 1000),
       " SELECT top 1000 " + msTail + newOrder},
      {"after my", LogPageSql(Kind("mysql-odbc"), my, "saleOrderId", After("2020-05-01 10:00:00", "42"), 50),
       myBody +
           " and (a.uploadTime < '2020-05-01 10:00:00' or (a.uploadTime = '2020-05-01 10:00:00' and a.saleOrderId < "
           "'42') or a.uploadTime is null)" +
           newOrder + "limit 50"},
      {"after ms", LogPageSql(Kind("mssql2008"), ms, "saleOrderId", After("2020-05-01 10:00:00.123", "42"), 50),
       " SELECT top 50 " + msTail +
           " and (a.uploadTime < convert(datetime, '2020-05-01 10:00:00.123', 121) or (a.uploadTime = "
           "convert(datetime, '2020-05-01 10:00:00.123', 121) and a.saleOrderId < '42') or a.uploadTime is null)" +
           newOrder},
      {"after no time", LogPageSql(Kind("mysql-odbc"), my, "saleOrderId", After("", "7"), 50),
       myBody + " and a.uploadTime is null and a.saleOrderId < '7'" + newOrder + "limit 50"},
      // Keys that are not a time and a number, texts that are not a review
      // query and other kinds give nothing to run.
      {"quote in the time", LogPageSql(Kind("mysql-odbc"), my, "saleOrderId", After("2020-05-01 10:00:0'", "4"), 5), ""},
      {"time with words", LogPageSql(Kind("mysql-odbc"), my, "saleOrderId", After("2020-05-01 10:00:00 or 1", "4"), 5),
       ""},
      {"id not a number", LogPageSql(Kind("mysql-odbc"), my, "saleOrderId", After("2020-05-01 10:00:00", "4 or 1"), 5),
       ""},
      {"no id", LogPageSql(Kind("mysql-odbc"), my, "saleOrderId", After("2020-05-01 10:00:00", ""), 5), ""},
      {"id column", LogPageSql(Kind("mysql-odbc"), my, "saleOrderId desc;", {}, 5), ""},
      {"no rows", LogPageSql(Kind("mysql-odbc"), my, "saleOrderId", {}, 0), ""},
      {"other order", LogPageSql(Kind("mysql-odbc"), MedicineLogQuerySql(Kind("mysql-odbc"), {}), "medicineId", {}, 5),
       ""},
      {"other kind", LogPageSql(Kind("oracle"), my, "saleOrderId", {}, 5), ""},
  };
  // The case name goes into the failure message, since one loop checks every case.
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// The same pages going the other way (the row numbers turned round): oldest
// first, rows without an upload time before all others.
TEST(LogPageSql, PagesTheOtherWay) {
  TTaveloStock f;
  f.uploadTime = "2020-05-01";
  const std::string my = StockLogQuerySql(Kind("mysql-odbc"), f);
  const std::string ms = StockLogQuerySql(Kind("mssql2008"), f);
  const std::string order = "\r\n order by a.uploadTime desc ";
  const std::string myBody =
      " SELECT STRAIGHT_JOIN " + my.substr(std::string(" SELECT ").size(), my.size() - order.size() - 8);
  // Same cut as myBody: from after " SELECT " up to the order by.
  const std::string msTail = ms.substr(std::string(" SELECT ").size(), ms.size() - order.size() - 8);
  // Ascending pages mirror the descending ones with > comparisons; untimed rows come first going
  // up, so after a timed key no "is null" clause is needed, while after an untimed key the page
  // takes the remaining untimed rows with a larger id and then every timed row.
  const std::string up = "\r\n order by a.uploadTime asc, a.stockId asc ";
  // The last argument false asks for ascending order; the first test leaves it out and gets
  // descending.
  EXPECT_EQ(LogPageSql(Kind("mysql-odbc"), my, "stockId", {}, 10, false), myBody + up + "limit 10");
  EXPECT_EQ(LogPageSql(Kind("mysql-odbc"), my, "stockId", After("2020-05-01 10:00:00", "9"), 10, false),
            myBody + " and (a.uploadTime > '2020-05-01 10:00:00' or (a.uploadTime = '2020-05-01 10:00:00' and "
                     "a.stockId > '9'))" + up + "limit 10");
  EXPECT_EQ(LogPageSql(Kind("mysql-odbc"), my, "stockId", After("", "9"), 10, false),
            myBody + " and (a.uploadTime is null and a.stockId > '9' or a.uploadTime is not null)" + up + "limit 10");
  // The SQL Server key time goes through convert style 121 here too, even without milliseconds.
  EXPECT_EQ(LogPageSql(Kind("mssql2008"), ms, "stockId", After("2020-05-01 10:00:00", "9"), 10, false),
            " SELECT top 10 " + msTail +
                " and (a.uploadTime > convert(datetime, '2020-05-01 10:00:00', 121) or (a.uploadTime = "
                "convert(datetime, '2020-05-01 10:00:00', 121) and a.stockId > '9'))" + up);
}

// The count, the columns a grid may sort by, and the pages of a column's order.
TEST(LogPageSql, CountAndSortedPages) {
  TTaveloStock f;
  f.uploadTime = "2020-05-01";
  f.medicineName = "阿莫";
  const std::string my = StockLogQuerySql(Kind("mysql-odbc"), f);
  const std::string ms = StockLogQuerySql(Kind("mssql2008"), f);
  const std::string order = "\r\n order by a.uploadTime desc ";
  // The count and the SQL Server offset subquery reuse the query from its first " from " on, with
  // its joins and filters but without its columns or its order.
  const std::size_t from = my.find(" from ");
  ASSERT_NE(from, std::string::npos);
  const std::string myFrom = my.substr(from, my.size() - order.size() - from);
  const std::string myUnordered = my.substr(0, my.size() - order.size());
  const std::string msUnordered = ms.substr(0, ms.size() - order.size());
  const std::string msFrom = msUnordered.substr(msUnordered.find(" from "));
  const std::string msColumns = msUnordered.substr(std::string(" SELECT ").size());
  struct Case {
    const char* name;
    std::string actual, expected;
  };
  // LogSortColumn maps a grid column name, in any case, to the qualified column the query selects,
  // such as MEDICINENAME to b.medicineName, and gives an empty string for anything else. A MySQL
  // sorted page uses limit and offset, so rows 2001 to 3000 are limit 1000 offset 2000. A SQL
  // Server page keeps the top 50 rows whose id is not among the top 100 of the same order, which
  // skips the first 100; with offset 0 the subquery is left out.
  const Case cases[] = {
      {"count my", LogCountSql(Kind("mysql-odbc"), my), " SELECT count(*) as reviewRows " + myFrom},
      {"count ms", LogCountSql(Kind("mssql2008"), ms), " SELECT count(*) as reviewRows " + msFrom},
      {"count other", LogCountSql(Kind("mysql-odbc"), MedicineLogQuerySql(Kind("mysql-odbc"), {})), ""},
      {"column of the log", LogSortColumn(my, "stockQuantity"), "a.stockQuantity"},
      {"column of the join, any case", LogSortColumn(my, "MEDICINENAME"), "b.medicineName"},
      {"first column", LogSortColumn(my, "stockId"), "a.stockId"},
      {"last column", LogSortColumn(my, "uploadNote"), "a.uploadNote"},
      {"no such column", LogSortColumn(my, "orderTime"), ""},
      {"not a name", LogSortColumn(my, "medicineName desc"), ""},
      {"sorted my", LogSortedPageSql(Kind("mysql-odbc"), my, "stockId", "b.medicineName", false, 2000, 1000),
       myUnordered + "\r\n order by b.medicineName asc, a.stockId asc limit 1000 offset 2000"},
      {"sorted my down", LogSortedPageSql(Kind("mysql-odbc"), my, "stockId", "a.stockQuantity", true, 0, 50),
       myUnordered + "\r\n order by a.stockQuantity desc, a.stockId desc limit 50 offset 0"},
      {"sorted ms", LogSortedPageSql(Kind("mssql2008"), ms, "stockId", "b.medicineName", true, 100, 50),
       " SELECT top 50 " + msColumns + " and a.stockId not in ( SELECT top 100 a.stockId" + msFrom +
           " order by b.medicineName desc, a.stockId desc)\r\n order by b.medicineName desc, a.stockId desc "},
      {"sorted ms, first page", LogSortedPageSql(Kind("mssql2000"), ms, "stockId", "a.uploadTime", false, 0, 50),
       " SELECT top 50 " + msColumns + "\r\n order by a.uploadTime asc, a.stockId asc "},
      // Only a column the query selects, qualified as it selects it.
      {"column from outside", LogSortedPageSql(Kind("mysql-odbc"), my, "stockId", "b.medicineName;drop", false, 0, 5),
       ""},
      {"unqualified", LogSortedPageSql(Kind("mysql-odbc"), my, "stockId", "medicineName", false, 0, 5), ""},
      {"other table", LogSortedPageSql(Kind("mysql-odbc"), my, "stockId", "a.medicineName", false, 0, 5), ""},
      {"no rows", LogSortedPageSql(Kind("mysql-odbc"), my, "stockId", "b.medicineName", false, 0, 0), ""},
      {"other kind", LogSortedPageSql(Kind("oracle"), my, "stockId", "b.medicineName", false, 0, 5), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// Deletes at most one batch of stock rows older than the given days: MySQL limits the delete
// itself, while SQL Server picks the batch's ids with top in a subquery. Zero or negative days, a
// zero batch and an unknown kind give an empty string.
TEST(StockHistoryDeleteSql, OneBatchOfOldFigures) {
  EXPECT_EQ(StockHistoryDeleteSql(Kind("mysql-odbc"), 90, 1000),
            "delete from taveloStock where uploadTime < date_sub(sysdate(), interval 90 day) limit 1000");
  EXPECT_EQ(StockHistoryDeleteSql(Kind("mssql2000"), 30, 500),
            "delete from taveloStock where stockId in (select top 500 stockId from taveloStock where uploadTime < "
            "dateadd(dd, -30, getdate()))");
  EXPECT_EQ(StockHistoryDeleteSql(Kind("mysql-odbc"), 0, 1000), "");
  EXPECT_EQ(StockHistoryDeleteSql(Kind("mysql-odbc"), -5, 1000), "");
  EXPECT_EQ(StockHistoryDeleteSql(Kind("mysql-odbc"), 5, 0), "");
  EXPECT_EQ(StockHistoryDeleteSql(Kind("oracle"), 5, 10), "");
}

}  // namespace
}  // namespace tavelo
