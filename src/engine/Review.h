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
#include "store/LogStorePages.h"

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

// The same search handed over row by row, in bounded memory whatever the
// result's size: the stock history and the four document logs are read in
// pages of pageRows (keyset pages on the upload time and the id, see
// store/LogStorePages.h), the other tabs' results as they are read. Rows
// come in the order RunReview gives them (a document's lines of one upload
// time in the order they were logged); the catalogue hands over at most
// rowLimit rows and counts the rest. `columns` is called once, before any
// row. Database errors are the caller's.
inline constexpr std::size_t kReviewPageRows = 1000;
struct ReviewStreamResult {
  std::size_t resultRows = 0;  // rows the query returned
  std::size_t shownRows = 0;   // rows handed over
  std::string limitMessage;
  bool kindAccepted = true;
};
ReviewStreamResult StreamReview(db::Database& database, const TTaveloErp& erp, ReviewTab tab,
                                const ReviewFilter& filter, const db::Database::ColumnsCallback& columns,
                                const db::Database::RowCallback& row, std::size_t rowLimit = kReviewRowLimit,
                                std::size_t pageRows = kReviewPageRows);

// Whether the tab's search is read in keyset pages (StreamReview) with this filter.
bool ReviewIsPaged(ReviewTab tab, const ReviewFilter& filter);

// The order of a paged search: its own (newest upload first; column -1),
// its own reversed (the row-number column, descending), or one grid column
// and then the id, both ascending or both descending.
struct ReviewPageOrder {
  int column = -1;
  bool descending = false;
  bool own() const { return column < 0; }
};

// Where a page starts: after a row (the search's own order, either way) or
// after a number of rows (ordered by a column).
struct ReviewPageStart {
  LogPageKey after;
  std::size_t offset = 0;
};

struct ReviewPage {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  ReviewPageStart next;  // where the page after this one starts
  bool last = false;     // nothing comes after it
};

// One paged search (a tab for which ReviewIsPaged holds), read one page at a
// time from any start a page before it handed out: the same start reads the
// same rows while the log is unchanged, so a grid may drop a page and read it
// again. Pages hold about pageRows rows; on the document tabs a page ends
// where an upload time ends (a time's lines come together, in the order they
// were logged), so it may hold more. StreamReview reads its pages here.
class ReviewPager {
 public:
  // Throws std::invalid_argument as ReviewSql does.
  ReviewPager(const TTaveloErp& erp, ReviewTab tab, const ReviewFilter& filter, ReviewPageOrder order = {},
              std::size_t pageRows = kReviewPageRows);

  // Whether a grid column can order the pages (its field is one of the query's columns).
  bool Sortable(int column) const;
  // The same search in another order; throws std::invalid_argument when
  // the column cannot order it.
  ReviewPager WithOrder(ReviewPageOrder order) const;
  const ReviewPageOrder& order() const { return order_; }
  // Blocks on the database (borrowed for the call); database errors are the caller's.
  ReviewPage Read(db::Database& database, const ReviewPageStart& start) const;
  // The number of rows of the search ("select count(*)" with its filters).
  std::size_t Count(db::Database& database) const;

 private:
  TTaveloErp erp_;
  ReviewTab tab_;
  std::string sql_;
  std::string idField_;
  ReviewPageOrder order_;
  std::string sortColumn_;  // a column of the query, for a column order
  std::size_t pageRows_;

  void SetOrder(ReviewPageOrder order);
};

// How a grid shows one value of a field: upload times "yyyy-MM-dd HH:mm",
// allow dates "yyyy-MM-dd" (catalogue and pharmacies), member sex and age
// of sales and sale returns as words. Other values unchanged. The rules
// live with the grids' columns (engine/ReviewColumns.h).
std::string ReviewDisplayText(ReviewTab tab, const std::string& field, const std::string& value);

}  // namespace tavelo
