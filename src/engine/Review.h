// The review tabs' searches: which query each tab runs with which filter,
// which database kinds it accepts, its row limit and the texts shown.
// RunReview blocks on the database it is handed (borrowed for the call;
// never the push engine's connection); the rest is pure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/Database.h"
#include "model/UnitTaveloType.h"

namespace tavelo {

enum class ReviewTab { Catalogue, Stock, StockIn, StockOut, Sales, SaleReturns, Pharmacies };

inline constexpr std::size_t kReviewRowLimit = 5000;  // the main window's reviewRowLimit
inline constexpr const char* kReviewDateMissing = "起始上传日期 不能为空？";

// What the tab's filter bar holds. Texts are trimmed where the filter is built.
struct ReviewFilter {
  bool edit = false;      // "编辑": the ERP's own goods / customers with their allow state
  bool selected = true;   // "已选", read in edit mode when no text filter is given
  bool current = false;   // "当前库存": the ERP's current stock
  std::string code;       // catalogue, pharmacies
  std::string name;       // medicine name; pharmacy name on the pharmacy tab
  std::string manufacturer;  // catalogue, stock
  std::string address;    // pharmacies
  std::string document;   // the four document tabs
  std::string date;       // the date picker, "yyyy-MM-dd"; empty = blank picker
};

// The query of the tab: empty when there is nothing to run for this ERP kind.
// Throws std::invalid_argument with kReviewDateMissing when the tab needs the
// date and it is blank.
std::string ReviewSql(ReviewTab tab, const TTaveloErp& erp, const ReviewFilter& filter);

// Whether the tab runs on this database kind: the pharmacy tab on the SQL
// Server kinds only, every other tab on all six.
bool ReviewAcceptsKind(ReviewTab tab, const TTaveloErp& erp);

struct ReviewResult {
  db::Rows rows;               // the rows shown (cut at the catalogue's limit)
  std::size_t resultRows = 0;  // rows the query returned
  std::string limitMessage;    // the row-limit message box, empty when none
  bool kindAccepted = true;    // false: the tab stayed empty without running
};

// The search: date check, kind check, query, row limit. On the document tabs
// lines of one upload time come in the order they were logged, so that each
// document's lines stay together. Database errors are the caller's.
ReviewResult RunReview(db::Database& database, const TTaveloErp& erp, ReviewTab tab, const ReviewFilter& filter,
                       std::size_t rowLimit = kReviewRowLimit);

// How a grid shows one value of a field: upload times "yyyy-MM-dd HH:mm",
// allow dates "yyyy-MM-dd" (catalogue and pharmacies), member sex and age
// of sales and sale returns as words. Other values unchanged. The rules
// live with the grids' columns (engine/ReviewColumns.h).
std::string ReviewDisplayText(ReviewTab tab, const std::string& field, const std::string& value);

}  // namespace tavelo
