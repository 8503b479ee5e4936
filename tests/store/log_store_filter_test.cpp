/*
 * Checks store::UploadDayFilter case by case in both dialects. A real calendar day written as
 * YYYY-MM-DD, from 1753-01-01 to 9999-12-31, becomes a direct comparison on uploadTime. Leap days
 * pass only in leap years, so 2000-02-29 gives a range while 1900-02-29 and 2019-02-29 do not. Any
 * other non-blank text compares the formatted day as text with its quotes doubled, and empty or
 * blank text adds nothing.
 */
#include <gtest/gtest.h>

#include "store/LogStoreFilter.h"

namespace tavelo {
namespace {

// A calendar day becomes a range on the column; every other text keeps the
// comparison of the formatted day, quoted as given.
TEST(UploadDayFilter, RangeForACalendarDayTextComparisonOtherwise) {
  struct Case {
    const char* value;
    const char* msSql;
    const char* mySql;
  };
  const Case cases[] = {
      {"2020-05-01", " and a.uploadTime >= convert(datetime, '2020-05-01', 120)", " and a.uploadTime >= '2020-05-01'"},
      {"2020-02-29", " and a.uploadTime >= convert(datetime, '2020-02-29', 120)", " and a.uploadTime >= '2020-02-29'"},
      {"2000-02-29", " and a.uploadTime >= convert(datetime, '2000-02-29', 120)", " and a.uploadTime >= '2000-02-29'"},
      {"1753-01-01", " and a.uploadTime >= convert(datetime, '1753-01-01', 120)", " and a.uploadTime >= '1753-01-01'"},
      {"9999-12-31", " and a.uploadTime >= convert(datetime, '9999-12-31', 120)", " and a.uploadTime >= '9999-12-31'"},
      {"2019-02-29", " and convert(varchar(10), a.uploadTime, 120) >= '2019-02-29'",
       " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '2019-02-29'"},
      {"1900-02-29", " and convert(varchar(10), a.uploadTime, 120) >= '1900-02-29'",
       " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '1900-02-29'"},
      {"2020-04-31", " and convert(varchar(10), a.uploadTime, 120) >= '2020-04-31'",
       " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '2020-04-31'"},
      {"2020-13-01", " and convert(varchar(10), a.uploadTime, 120) >= '2020-13-01'",
       " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '2020-13-01'"},
      {"1752-12-31", " and convert(varchar(10), a.uploadTime, 120) >= '1752-12-31'",
       " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '1752-12-31'"},
      {" 2020-05-01", " and convert(varchar(10), a.uploadTime, 120) >= ' 2020-05-01'",
       " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= ' 2020-05-01'"},
      {"2020-5-1", " and convert(varchar(10), a.uploadTime, 120) >= '2020-5-1'",
       " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '2020-5-1'"},
      {"2020-05-01 08:00", " and convert(varchar(10), a.uploadTime, 120) >= '2020-05-01 08:00'",
       " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '2020-05-01 08:00'"},
      {"2020'05'01", " and convert(varchar(10), a.uploadTime, 120) >= '2020''05''01'",
       " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '2020''05''01'"},
      {"", "", ""},
      {"   ", "", ""},
  };
  for (const auto& c : cases) {
    // Fresh clauses for each case, so text never carries over from an earlier value.
    FilterClause ms(Dialect::MsSql), my(Dialect::MySql);
    store::UploadDayFilter(ms, Dialect::MsSql, c.value);
    store::UploadDayFilter(my, Dialect::MySql, c.value);
    // The brackets make leading spaces and blank values visible in a failure message.
    EXPECT_EQ(ms.Text(), c.msSql) << "[" << c.value << "]";
    EXPECT_EQ(my.Text(), c.mySql) << "[" << c.value << "]";
  }
}

}  // namespace
}  // namespace tavelo
