// The stock and document review queries read in pages, so that a search over
// a long history is shown and listed without holding it all: each page
// continues after the last row of the one before (uploadTime, then the id,
// both descending; rows without an upload time last), and an index on
// uploadTime serves every page.
#pragma once

#include <cstddef>
#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

// The last row of the page before; `given` false for the first page.
struct LogPageKey {
  bool given = false;
  std::string uploadTime;  // as the result gave it; empty for a row without one
  std::string id;          // the row's id, digits
};

// One page of a review query made by StockLogQuerySql or one of the four
// document *LogQuerySql builders (its filters unchanged), idColumn naming the
// table's id ("stockId", "saleOrderId" ...). MySQL reads the log first
// (STRAIGHT_JOIN), SQL Server takes the page with TOP. Empty when the text is not such
// a query, the key is not a time and a number, or rows is 0. With descending
// false the pages run the other way: oldest first, rows without an upload
// time before all others.
std::string LogPageSql(TTaveloErp erp, const std::string& reviewSql, const std::string& idColumn,
                       const LogPageKey& after, std::size_t rows, bool descending = true);

// The number of rows such a query returns: "select count(*)" with its
// joins and filters. Empty when the text is not such a query.
std::string LogCountSql(TTaveloErp erp, const std::string& reviewSql);

// The qualified column ("b.medicineName") that such a query selects for a
// result field, matched without regard to case; empty when it selects none.
// Sorted pages order by what this gives, never by a text from outside.
std::string LogSortColumn(const std::string& reviewSql, const std::string& field);

// Rows offset+1 to offset+rows of such a query ordered by one of its own
// columns (a LogSortColumn answer) and then the id, both ascending or both
// descending. No index serves such an order: each page sorts the filtered
// rows. MySQL takes LIMIT and OFFSET; SQL Server takes TOP and leaves out
// the ids of the rows before (NOT IN), which 2000 understands too. Empty
// when the text or the column is not such.
std::string LogSortedPageSql(TTaveloErp erp, const std::string& reviewSql, const std::string& idColumn,
                             const std::string& sortColumn, bool descending, std::size_t offset, std::size_t rows);

}  // namespace tavelo
