// One review grid's rows: the columns of the core's column table, the cells
// filled from a search's result, the check boxes of the catalogue and
// pharmacy grids, and sorting. Cells are made when drawn.
//
// Two ways to get rows. Fill takes a whole result (the catalogue, the
// pharmacies, the current stock: small answers) and sorts it in memory.
// StartPaged reads a log search (stock history, the four document logs) in
// pages on the tab's connection, off the window's thread: the first page
// when the search starts, the next one when the grid scrolls to the end of
// those reached (canFetchMore/fetchMore), the total from a count query on a
// second connection. At most kCachedPages pages keep their rows; a page
// dropped is read again from its start when it is drawn, so the grid's
// memory stays bounded however far it scrolls. Sorting a paged search asks
// the database for the new order.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <algorithm>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/review/ReviewConnection.h"
#include "db/Database.h"
#include "engine/ReviewColumns.h"

namespace tavelo::app {

enum ReviewRole {
  CellTextRole = Qt::UserRole + 1,  // the text stored in the cell (before the drawing rules)
  FieldNameRole,                    // header: the field-name row
  BlockStartRole,                   // true on the first line of a document after another
};

class ReviewModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ReviewModel(::tavelo::ReviewTab tab, QObject* parent = nullptr);

  ::tavelo::ReviewTab tab() const { return tab_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A click on a check box asks for the change (checkToggled); the box moves
  // when the tab has decided (SetChecked).
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // One data row per result row, in result order.
  void Fill(db::Rows rows);
  // No data rows; one empty row stays so the cursor has a cell.
  void Clear();
  int dataRows() const { return paged_ ? pagedRows_ : static_cast<int>(rows_.size()); }
  bool IsDataRow(int viewRow) const { return viewRow >= 0 && viewRow < dataRows(); }
  // Changes with every Fill and Clear: work started on older rows is dropped.
  quint64 generation() const { return generation_; }

  // The can-edit rule of the check boxes.
  void SetCheckable(bool checkable);
  bool checkable() const { return checkable_; }

  int SourceRow(int viewRow) const { return paged_ ? viewRow : order_.at(static_cast<std::size_t>(viewRow)); }
  int ViewRow(int sourceRow) const { return paged_ ? sourceRow : position_.at(static_cast<std::size_t>(sourceRow)); }
  bool IsChecked(int sourceRow) const { return checked_.at(static_cast<std::size_t>(sourceRow)) != 0; }
  void SetChecked(int sourceRow, bool checked);
  // Column 3 of a row after an allow decision was saved.
  void SetAllowText(int sourceRow, const std::string& text);
  // The text stored in a cell of a data row (dates already formatted).
  std::string CellText(int sourceRow, int column) const;
  // What the cell shows, as copied and searched.
  QString ShownText(int viewRow, int column) const;
  // The footer's count: the rows of the result (a paged search's count
  // query), or while it is counted the rows reached so far and "+".
  QString CountText() const;

  // ---- paged searches ----
  // Enough for the pages a screen of rows spans (two of 1,000 rows) and
  // those a copy or a search walks through meanwhile.
  static constexpr int kCachedPages = 16;
  // How many pages keep their rows, at least 3 (tests make it small).
  void SetCachedPages(int pages) { cachedLimit_ = std::max(pages, 3); }
  // Reads the search's first page on `pages` and its count on `counts`; the
  // rows shown stay until the first page is here. arrived runs on the
  // window's thread with the first page in place, failed with the driver's
  // message (the rows shown unchanged); neither runs when another search,
  // Fill or Clear came first. Throws std::invalid_argument as ReviewSql.
  void StartPaged(ReviewConnection* pages, ReviewConnection* counts, const TTaveloErp& erp,
                  ::tavelo::ReviewTab tab, const ReviewFilter& filter, std::function<void()> arrived,
                  std::function<void(const QString&)> failed, std::size_t pageRows = kReviewPageRows);
  bool paged() const { return paged_; }
  // A sort asked of the database has not brought its first page yet.
  bool sorting() const { return sorting_; }
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  // Rows remain beyond those reached.
  bool moreToFetch() const { return paged_ && !last_; }
  // The count query's answer; -1 while it is not here.
  qint64 totalRows() const;
  int pageCount() const { return static_cast<int>(pages_.size()); }
  int PageOf(int row) const;
  int PageFirstRow(int page) const { return pages_.at(static_cast<std::size_t>(page)).first; }
  int PageRows(int page) const { return pages_.at(static_cast<std::size_t>(page)).rows; }
  bool PageCached(int page) const { return pages_.at(static_cast<std::size_t>(page)).cached != nullptr; }
  int cachedPages() const;
  // done(true) on the window's thread once the page's rows are in hand (at
  // once when they are); done(false) when it could not be read. Never
  // called when the rows were replaced meanwhile (generation changed).
  void LoadPage(int page, std::function<void(bool)> done);
  // The rows shown read no more pages (their connection now goes elsewhere):
  // those in hand stay, the others stay blank.
  void StopReading();
  // Reads the page after the last one reached: done(true) when rows came,
  // done(false) at the end, on an error, or when the rows were replaced.
  void FetchMore(std::function<void(bool)> done);

 signals:
  void checkToggled(int sourceRow, bool checked);
  // The count query answered (the footer changes).
  void totalChanged();
  // The rows of another search (or none) replaced the grid's: not after a sort.
  void newResult();
  // sorting() changed.
  void sortingChanged(bool sorting);
  // A page after the first could not be read: the driver's message.
  void pageFailed(const QString& message);

 private:
  struct Page {
    ReviewPageStart start;
    int first = 0;
    int rows = 0;
    std::shared_ptr<const std::vector<std::vector<std::string>>> cached;
    mutable quint64 used = 0;  // when last drawn
  };
  void RowChanged(int sourceRow, int first, int last);
  void MapColumns(const std::vector<std::string>& names);
  void ResetPaged();
  void ReadFirstPage(std::shared_ptr<const ReviewPager> pager, std::function<void()> arrived,
                     std::function<void(const QString&)> failed, bool newSearch);
  void Cache(int page, std::vector<std::vector<std::string>> rows);
  void PageError(const QString& message);

  ::tavelo::ReviewTab tab_;
  const std::vector<ReviewColumn>& columns_;
  db::Rows rows_;
  std::vector<int> fill_;      // per column: the result column that fills it, -1 none
  std::vector<char> checked_;  // per source row
  std::unordered_map<int, std::string> allowText_;
  std::vector<int> order_;     // view row -> source row
  std::vector<int> position_;  // source row -> view row
  bool checkable_ = false;
  quint64 generation_ = 0;

  bool paged_ = false;
  bool searchPending_ = false;  // a StartPaged's first page is being read
  bool sorting_ = false;
  void SetSorting(bool sorting);
  int pagedRows_ = 0;
  std::shared_ptr<const ReviewPager> pager_;
  QPointer<ReviewConnection> pageConnection_;  // the tab's; gone when the tab replaces it
  std::vector<Page> pages_;
  ReviewPageStart next_;
  bool last_ = true;
  bool fetching_ = false;
  bool failed_ = false;
  std::vector<std::function<void(bool)>> fetchWaiters_;
  std::map<int, std::vector<std::function<void(bool)>>> loading_;
  mutable quint64 tick_ = 0;
  int cachedLimit_ = kCachedPages;
  quint64 request_ = 0;     // the newest first-page read (search or sort)
  quint64 searchId_ = 0;    // the newest search (the count belongs to it)
  quint64 shownSearch_ = 0; // the search whose rows are shown
  quint64 countFor_ = 0;
  qint64 count_ = -1;
};

}  // namespace tavelo::app
