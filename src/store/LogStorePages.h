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
// a query, the key is not a time and a number, or rows is 0.
std::string LogPageSql(TTaveloErp erp, const std::string& reviewSql, const std::string& idColumn,
                       const LogPageKey& after, std::size_t rows);

}  // namespace tavelo
