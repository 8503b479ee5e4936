/*
 * Builds and runs the review tabs' searches. ReviewSql turns a tab and its filter into one store
 * query. RunReview runs that query whole, reorders document lines and cuts the catalogue at the
 * row limit. StreamReview hands the same rows over one at a time. The stock history and the four
 * document logs go through ReviewPager, which reads keyset pages on upload time and id, or through
 * OneQueryReader in a single query when no uploadTime index is found. ReviewPager can also page in
 * a grid column's order by row offset.
 */
#include "engine/Review.h"

#include <algorithm>
#include <stdexcept>

#include "engine/ReviewColumns.h"
#include "model/SqlText.h"
#include "store/Dispatch.h"
#include "store/LogStoreCatalogue.h"
#include "store/LogStoreDocuments.h"
#include "store/LogStorePages.h"
#include "store/LogStoreUpgrade.h"
#include "util/Numbers.h"

namespace tavelo {

namespace {

// Throws std::invalid_argument with kReviewDateMissing on a blank date; the returned reference
// points into the filter, so the filter must outlive its use.
const std::string& RequireDate(const ReviewFilter& filter) {
  if (IsBlank(filter.date)) throw std::invalid_argument(kReviewDateMissing);
  return filter.date;
}

// The four document tabs share their filter: the medicine name, and either
// the document number or the upload day.
template <class R>
R DocumentFilter(const ReviewFilter& filter) {
  // The date is required even when a document number is given, though only one of the two reaches
  // the filter: a non-blank document number wins over the upload day.
  const std::string& date = RequireDate(filter);
  R r;
  r.medicineName = Trim(filter.name);
  const std::string document = Trim(filter.document);
  if (document.empty())
    r.uploadTime = date;
  else
    r.sourceOrderCode = document;
  return r;
}

// Lines uploaded together share their upload time, and the database returns
// such ties in any order. Within one time the lines keep the order they were
// logged in (their id), so each document's lines stay together as a block.
db::Rows KeepDocumentsTogether(ReviewTab tab, db::Rows rows) {
  // The id column is the tab's first grid column; without it or uploadTime, or with fewer than two
  // rows, nothing is reordered.
  const int time = rows.ColumnIndex("uploadTime");
  const int id = rows.ColumnIndex(ReviewColumns(tab).at(0).field);
  if (time < 0 || id < 0 || rows.size() < 2) return rows;
  const auto t = static_cast<std::size_t>(time), k = static_cast<std::size_t>(id);
  const auto number = [](const std::string& v) {
    long long n = 0;
    // An id that is blank or no whole number counts as 0, so such lines sort ahead of the other
    // lines of their time.
    return ParseWholeNumber(Trim(v), n) ? n : 0;
  };
  std::vector<std::pair<long long, std::size_t>> order;  // id, row
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(number(rows.row(i)[k]), i);
  // Times compare as text, the greater first; within a time ids rise, and the stable sort keeps
  // equal ids in query order. Example: (10:00, 7), (10:00, 3), (09:00, 1) become ids 3, 7, 1.
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const std::string& ta = rows.row(a.second)[t];
    const std::string& tb = rows.row(b.second)[t];
    if (ta != tb) return ta > tb;
    return a.first < b.first;
  });
  // When the sort moved nothing, the rows go back as they came, without building a new row set.
  bool same = true;
  for (std::size_t i = 0; i < order.size() && same; ++i) same = order[i].second == i;
  if (same) return rows;
  std::vector<std::vector<std::string>> sorted;
  sorted.reserve(rows.size());
  for (const auto& [n, i] : order) sorted.push_back(rows.row(i));
  return db::Rows(rows.columns(), std::move(sorted));
}

}  // namespace

std::string ReviewSql(ReviewTab tab, const TTaveloErp& erp, const ReviewFilter& f) {
  switch (tab) {
    // Outside edit mode the catalogue reads the log with allowFlag "1" in the filter; in edit mode
    // it reads the ERP's source goods.
    case ReviewTab::Catalogue: {
      TTaveloMedicine m;
      m.medicineCode = Trim(f.code);
      m.medicineName = Trim(f.name);
      m.manufacturer = Trim(f.manufacturer);
      if (!f.edit) {
        m.allowFlag = "1";
        return MedicineLogQuerySql(erp, m);
      }
      // The selected switch counts only when no text filter is given, as uploadBill "1"; with any
      // text given, uploadBill stays unset.
      if (m.medicineCode.empty() && m.medicineName.empty() && m.manufacturer.empty() && f.selected)
        m.uploadBill = "1";
      return MedicineSourceSql(erp, m);
    }
    case ReviewTab::Stock: {
      TTaveloStock s;
      // Only the history needs the date; the current stock reads the ERP's source without it.
      if (!f.current) s.uploadTime = RequireDate(f);
      s.medicineName = Trim(f.name);
      s.manufacturer = Trim(f.manufacturer);
      return f.current ? StockSourceSql(erp, s) : StockLogQuerySql(erp, s);
    }
    case ReviewTab::StockIn:
      return StockInLogQuerySql(erp, DocumentFilter<TTaveloStockIn>(f));
    case ReviewTab::StockOut:
      return StockOutLogQuerySql(erp, DocumentFilter<TTaveloStockOut>(f));
    case ReviewTab::Sales:
      return SaleOrderLogQuerySql(erp, DocumentFilter<TTaveloSaleOrder>(f));
    case ReviewTab::SaleReturns:
      return SaleOrderReturnedLogQuerySql(erp, DocumentFilter<TTaveloSaleOrderReturned>(f));
    case ReviewTab::Pharmacies: {
      TTaveloPharmacy p;
      p.pharmacyCode = Trim(f.code);
      p.pharmacyName = Trim(f.name);
      p.pharmacyAddress = Trim(f.address);
      if (!f.edit) {
        p.allowFlag = "1";
        return PharmacyLogQuerySql(erp, p);
      }
      // As on the catalogue, the selected switch counts only without a text filter, here as
      // allowFlag "1" or "0".
      if (p.pharmacyCode.empty() && p.pharmacyName.empty() && p.pharmacyAddress.empty())
        p.allowFlag = f.selected ? "1" : "0";
      return PharmacySourceSql(erp, p);
    }
  }
  // Reached only for a value outside the listed tabs; the empty query means nothing runs.
  return {};
}

bool ReviewAcceptsKind(ReviewTab tab, const TTaveloErp& erp) {
  const Dialect dialect = DialectOf(erp.dbType);
  // The pharmacy tab needs the MsSql dialect; every other tab needs just a dialect other than
  // None.
  if (tab == ReviewTab::Pharmacies) return dialect == Dialect::MsSql;
  return dialect != Dialect::None;
}

// The stock history and the four document logs are paged; current stock, the catalogue and
// pharmacies are read in one query.
bool ReviewIsPaged(ReviewTab tab, const ReviewFilter& filter) {
  switch (tab) {
    case ReviewTab::Stock: return !filter.current;
    case ReviewTab::StockIn:
    case ReviewTab::StockOut:
    case ReviewTab::Sales:
    case ReviewTab::SaleReturns: return true;
    default: return false;
  }
}

namespace {

// Blank or non-numeric ids count as 0.
long long LoggedNumber(const std::string& v) {
  long long n = 0;
  return ParseWholeNumber(Trim(v), n) ? n : 0;
}

// Lines of one upload time in the order they were logged (by id).
void InLoggedOrder(std::vector<std::vector<std::string>>::iterator first,
                   std::vector<std::vector<std::string>>::iterator last, std::size_t id) {
  // Stable, so lines with equal ids keep the order they arrived in.
  std::stable_sort(first, last, [id](const auto& a, const auto& b) { return LoggedNumber(a[id]) < LoggedNumber(b[id]); });
}

// Used by StreamReview; RunReview builds the same text inline.
std::string LimitMessage(std::size_t returned, std::size_t shown) {
  return "返回行数为" + std::to_string(returned) + " 只显示前" + std::to_string(shown) + " 请增加过滤条件！";
}

// Hands over the rows of one query of a paged search (a store without the
// index to read pages by) in the pages' order: lines of a document tab that
// share an upload time are held until the time changes and then given in the
// order they were logged (by id). Also checks the columns once for pages.
class OneQueryReader {
 public:
  // Only the document tabs hold rows back; stock history rows pass straight through.
  OneQueryReader(ReviewTab tab, db::Database::ColumnsCallback columns, db::Database::RowCallback row)
      : keepTogether_(tab != ReviewTab::Stock), columns_(std::move(columns)), row_(std::move(row)) {}

  void Columns(const std::vector<std::string>& names, const std::string& idField) {
    // Only the first call looks for the columns and forwards them, so columns_ is called once even
    // when several pages report their names.
    if (sent_) return;
    sent_ = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (EqualsNoCase(names[i], "uploadTime")) time_ = static_cast<int>(i);
      if (EqualsNoCase(names[i], idField)) id_ = static_cast<int>(i);
    }
    // A missing uploadTime or id column ends the search with a DbError before the names reach
    // columns_.
    if (time_ < 0 || id_ < 0) throw db::DbError("the review query has no uploadTime or " + idField);
    columns_(names);
  }

  void Row(std::vector<std::string>& row) {
    ++rows_;
    if (!keepTogether_) {
      row_(row);
      return;
    }
    const auto t = static_cast<std::size_t>(time_);
    // Only adjacent rows of equal upload time form a group; the first row of a new time releases
    // the held group.
    if (!held_.empty() && held_.front().at(t) != row.at(t)) Flush();
    held_.push_back(std::move(row));
  }

  // Must run once after the last row, or the final group never reaches row_.
  void Flush() {
    InLoggedOrder(held_.begin(), held_.end(), static_cast<std::size_t>(id_));
    for (auto& r : held_) row_(r);
    held_.clear();
  }

  std::size_t rows() const { return rows_; }

 private:
  bool keepTogether_;
  db::Database::ColumnsCallback columns_;
  db::Database::RowCallback row_;
  bool sent_ = false;
  int time_ = -1, id_ = -1;
  // Counts every row received, held or passed on.
  std::size_t rows_ = 0;
  std::vector<std::vector<std::string>> held_;
};

const char* UploadTimeIndexOf(ReviewTab tab) {
  switch (tab) {
    case ReviewTab::Stock: return "IX_taveloStock_uploadTime";
    case ReviewTab::StockIn: return "IX_taveloStockIn_uploadTime";
    case ReviewTab::StockOut: return "IX_taveloStockOut_uploadTime";
    case ReviewTab::Sales: return "IX_taveloSaleOrder_uploadTime";
    case ReviewTab::SaleReturns: return "IX_taveloSaleOrderReturned_uploadTime";
    // Only paged tabs reach here through PagesServed.
    default: return "";
  }
}

// Whether an index on the log's uploadTime serves the pages.
bool PagesServed(db::Database& database, const TTaveloErp& erp, ReviewTab tab) {
  const std::string exists = LogIndexExistsSql(erp, UploadTimeIndexOf(tab));
  // With no check query for this store, no index is assumed.
  if (exists.empty()) return false;
  try {
    // Any returned row means the index exists.
    return !database.Query(exists).empty();
  } catch (const db::DbError& e) {
    // A lost connection goes to the caller instead of falling back to one whole-table query.
    if (e.lostConnection()) throw;
    return false;  // the catalogue views are not readable: one query
  }
}

}  // namespace

ReviewStreamResult StreamReview(db::Database& database, const TTaveloErp& erp, ReviewTab tab,
                                const ReviewFilter& filter, const db::Database::ColumnsCallback& columns,
                                const db::Database::RowCallback& row, std::size_t rowLimit, std::size_t pageRows) {
  ReviewStreamResult result;
  // ReviewSql runs before the kind check, so a blank date throws std::invalid_argument even on a
  // kind the tab refuses.
  const std::string sql = ReviewSql(tab, erp, filter);
  if (!ReviewAcceptsKind(tab, erp)) {
    result.kindAccepted = false;
    return result;
  }
  if (sql.empty()) return result;

  const std::string idField = ReviewColumns(tab).at(0).field;
  if (ReviewIsPaged(tab, filter)) {
    // The reader's callback counts shownRows for the one-query path; the page loop below counts
    // its rows itself.
    OneQueryReader reader(tab, columns, [&](std::vector<std::string>& r) {
      ++result.shownRows;
      row(r);
    });
    // Without its index on uploadTime (a store the upgrade could not
    // change) every page would read the whole table: one query then.
    if (!PagesServed(database, erp, tab)) {
      database.QueryEach(
          sql, [&](const std::vector<std::string>& names) { reader.Columns(names, idField); },
          [&](std::vector<std::string>& r) { reader.Row(r); });
      // Releases the last upload time's lines, which no later row would flush.
      reader.Flush();
      // No row limit applies here, so after the flush every row read has also been shown.
      result.resultRows = reader.rows();
      return result;
    }
    // The pager reads in the search's own order, newest upload first; the reader only checks and
    // forwards the columns.
    const ReviewPager pager(erp, tab, filter, {}, pageRows);
    ReviewPageStart start;
    for (;;) {
      ReviewPage page = pager.Read(database, start);
      if (!page.columns.empty()) reader.Columns(page.columns, idField);
      for (auto& r : page.rows) {
        ++result.shownRows;
        row(r);
      }
      // Read already keeps document lines of one time together and in logged order, so rows go
      // straight to the caller.
      result.resultRows += page.rows.size();
      if (page.last) break;
      start = page.next;
    }
    return result;
  }

  // Only the catalogue is cut: past rowLimit its rows are counted but not handed over. Example:
  // rowLimit 5000 and 6200 rows give shownRows 5000 and resultRows 6200.
  const bool cut = tab == ReviewTab::Catalogue;
  database.QueryEach(sql, columns, [&](std::vector<std::string>& r) {
    ++result.resultRows;
    if (cut && result.shownRows >= rowLimit) return;
    ++result.shownRows;
    row(r);
  });
  // The message appears from rowLimit rows on, so exactly 5000 rows also raise it; the pharmacy
  // tab shows everything and names its total twice.
  if (cut && result.resultRows >= rowLimit)
    result.limitMessage = LimitMessage(result.resultRows, result.shownRows);
  else if (tab == ReviewTab::Pharmacies && result.resultRows >= rowLimit)
    result.limitMessage = LimitMessage(result.resultRows, result.resultRows);
  return result;
}

ReviewPager::ReviewPager(const TTaveloErp& erp, ReviewTab tab, const ReviewFilter& filter, ReviewPageOrder order,
                         std::size_t pageRows)
    : erp_(erp),
      tab_(tab),
      sql_(ReviewSql(tab, erp, filter)),
      idField_(ReviewColumns(tab).at(0).field),
      pageRows_(std::max<std::size_t>(pageRows, 1)) {
  // sql_ is built in the initializer list, so a blank date has already thrown from ReviewSql
  // before this check.
  if (!ReviewIsPaged(tab, filter)) throw std::invalid_argument("the search is not read in pages");
  SetOrder(order);
}

void ReviewPager::SetOrder(ReviewPageOrder order) {
  order_ = order;
  sortColumn_.clear();
  // Column -1 or the row-number column keeps the keyset order, shown by an empty sortColumn_.
  if (order_.column < 0 || order_.column == kReviewNumberColumn) return;
  if (!Sortable(order_.column)) throw std::invalid_argument("the column does not order the search");
  // sortColumn_ is what LogSortedPageSql later orders by.
  sortColumn_ = LogSortColumn(sql_, ReviewColumns(tab_).at(static_cast<std::size_t>(order_.column)).fill);
}

ReviewPager ReviewPager::WithOrder(ReviewPageOrder order) const {
  // Works on a copy, so this pager keeps its own order.
  ReviewPager other = *this;
  other.SetOrder(order);
  return other;
}

bool ReviewPager::Sortable(int column) const {
  const auto& columns = ReviewColumns(tab_);
  if (column == kReviewNumberColumn) return true;
  if (column < 0 || column >= static_cast<int>(columns.size())) return false;
  const std::string& fill = columns[static_cast<std::size_t>(column)].fill;
  // A column without a fill, or one for which LogSortColumn finds nothing in the query, cannot
  // order the search.
  return !fill.empty() && !LogSortColumn(sql_, fill).empty();
}

ReviewPage ReviewPager::Read(db::Database& database, const ReviewPageStart& start) const {
  ReviewPage page;
  // Read may run several queries; only the first set of column names is kept.
  const auto columns = [&page](const std::vector<std::string>& names) {
    if (page.columns.empty()) page.columns = names;
  };
  const auto add = [&page](std::vector<std::string>& r) { page.rows.push_back(std::move(r)); };
  if (!sortColumn_.empty()) {
    const std::string sql =
        LogSortedPageSql(erp_, sql_, idField_, sortColumn_, order_.descending, start.offset, pageRows_);
    if (sql.empty()) throw db::DbError("the review query cannot be sorted by " + sortColumn_);
    database.QueryEach(sql, columns, add);
    if (page.rows.size() > pageRows_) throw db::DbError("the database returned more rows than a page holds");
    // Column order pages by offset: pageRows 1000 read from offset 2000 give next offset 3000. A
    // full last page is known to be last only when the following read comes back empty.
    page.next.offset = start.offset + page.rows.size();
    page.last = page.rows.size() < pageRows_;
    return page;
  }

  // Newest first, unless the row numbers are turned round.
  const bool descending = !(order_.column == kReviewNumberColumn && order_.descending);
  // Only the document tabs in newest-first order keep an upload time's lines on one page.
  const bool keepTogether = tab_ != ReviewTab::Stock && descending;
  int time = -1, id = -1;
  // A row's position for the next keyset query: its upload time and trimmed id, found through the
  // column indexes set after the first query.
  const auto keyOf = [&](const std::vector<std::string>& r) {
    LogPageKey key;
    key.given = true;
    key.uploadTime = r.at(static_cast<std::size_t>(time));
    key.id = Trim(r.at(static_cast<std::size_t>(id)));
    return key;
  };
  LogPageKey after = start.after;
  for (;;) {
    // Each pass reads up to pageRows rows after `after` and appends them to the page.
    const std::string sql = LogPageSql(erp_, sql_, idField_, after, pageRows_, descending);
    if (sql.empty()) throw db::DbError("the review query cannot be read in pages after id '" + after.id + "'");
    const std::size_t before = page.rows.size();
    database.QueryEach(sql, columns, add);
    if (time < 0) {
      for (std::size_t i = 0; i < page.columns.size(); ++i) {
        if (EqualsNoCase(page.columns[i], "uploadTime")) time = static_cast<int>(i);
        if (EqualsNoCase(page.columns[i], idField_)) id = static_cast<int>(i);
      }
      if (time < 0 || id < 0) throw db::DbError("the review query has no uploadTime or " + idField_);
    }
    const std::size_t got = page.rows.size() - before;
    if (got > pageRows_) throw db::DbError("the database returned more rows than a page holds");
    // A short read means the log ends here; all its rows stay on the page.
    if (got < pageRows_) {
      page.last = true;
      break;
    }
    after = keyOf(page.rows.back());
    if (!keepTogether) break;
    // The page ends where an upload time ends; the last time's lines come
    // with the next page, unless they are all the page holds so far.
    const auto t = static_cast<std::size_t>(time);
    const std::string lastTime = page.rows.back()[t];
    std::size_t cut = page.rows.size();
    while (cut > 0 && page.rows[cut - 1][t] == lastTime) --cut;
    // When every row shares one time, cut is 0 and the loop reads the next pageRows rows, so the
    // page grows until a time changes or the log ends. Example: pageRows 3 and times A, A, B keep
    // A, A; B is read again with the next page.
    if (cut > 0) {
      page.rows.resize(cut);
      break;
    }
  }
  // The next page starts after the last row kept, so the dropped rows of the cut time are read
  // again; an empty page keeps its start.
  page.next.after = page.rows.empty() ? start.after : keyOf(page.rows.back());
  if (keepTogether) {
    const auto t = static_cast<std::size_t>(time);
    // Each run of equal upload times is put in ascending id order, as KeepDocumentsTogether does
    // for RunReview.
    for (auto first = page.rows.begin(); first != page.rows.end();) {
      auto last = first;
      while (last != page.rows.end() && (*last)[t] == (*first)[t]) ++last;
      InLoggedOrder(first, last, static_cast<std::size_t>(id));
      first = last;
    }
  }
  return page;
}

std::size_t ReviewPager::Count(db::Database& database) const {
  const std::string sql = LogCountSql(erp_, sql_);
  if (sql.empty()) throw db::DbError("the review query cannot be counted");
  const db::Rows rows = database.Query(sql);
  long long n = 0;
  // A missing row, a value that is no whole number, or a negative count raises a DbError, never a
  // zero.
  if (rows.empty() || rows.row(0).empty() || !ParseWholeNumber(Trim(rows.row(0)[0]), n) || n < 0)
    throw db::DbError("the count of the review query is no number");
  return static_cast<std::size_t>(n);
}

ReviewResult RunReview(db::Database& database, const TTaveloErp& erp, ReviewTab tab, const ReviewFilter& filter,
                       std::size_t rowLimit) {
  ReviewResult result;
  // As in StreamReview, the query is built before the kind check.
  const std::string sql = ReviewSql(tab, erp, filter);
  if (!ReviewAcceptsKind(tab, erp)) {
    result.kindAccepted = false;
    return result;
  }
  if (sql.empty()) return result;
  db::Rows rows = database.Query(sql);
  // The count is taken before any cut, so the message names every row returned.
  result.resultRows = rows.size();
  if (tab == ReviewTab::StockIn || tab == ReviewTab::StockOut || tab == ReviewTab::Sales ||
      tab == ReviewTab::SaleReturns)
    rows = KeepDocumentsTogether(tab, std::move(rows));
  // Example: rowLimit 5000 and 6200 catalogue rows keep the first 5000 and report 6200 returned.
  if (tab == ReviewTab::Catalogue && rows.size() >= rowLimit) {
    std::vector<std::vector<std::string>> kept;
    kept.reserve(rowLimit);
    for (std::size_t i = 0; i < rowLimit; ++i) kept.push_back(rows.row(i));
    rows = db::Rows(rows.columns(), std::move(kept));
    result.limitMessage = "返回行数为" + std::to_string(result.resultRows) + " 只显示前" + std::to_string(rowLimit) +
                          " 请增加过滤条件！";
  } else if (tab == ReviewTab::Pharmacies && rows.size() >= rowLimit) {
    // Pharmacy rows are never cut; the message only reports that the limit was reached.
    result.limitMessage = "返回行数为" + std::to_string(rows.size()) + " 只显示前" + std::to_string(rows.size()) +
                          " 请增加过滤条件！";
  }
  result.rows = std::move(rows);
  return result;
}

}  // namespace tavelo
