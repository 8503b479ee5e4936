/*
 * The model behind a review grid, holding either a whole result in memory or a paged search read
 * from the database one page at a time. Fill loads an in-memory result, takes check states from
 * its allowFlag column and sorts it locally through a view-to-source order. StartPaged posts an
 * optional count and a first-page read, and ReadFirstPage swaps in the paged state only if its
 * request is still the latest. FetchMore appends further pages, LoadPage re-reads evicted ones,
 * and Cache keeps a bounded set of pages in memory. The counters generation_, request_ and
 * searchId_ let late finishers see that a newer reset or search has replaced them.
 */
#include "app/review/ReviewModel.h"

#include <QThreadPool>

#include <algorithm>
#include <charconv>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "model/SqlText.h"

namespace tavelo::app {

namespace {

// Sort key of a cell: numbers by value before texts by their bytes.
struct SortKey {
  // number is true only when the whole trimmed text parsed as a double, and value then holds that
  // double.
  bool number = false;
  double value = 0;
  std::string text;
};

// Only a full parse of the trimmed copy counts as a number, so "12" becomes the number 12 while
// "12a" or a blank cell stays text. The untrimmed text is kept for the text comparison.
SortKey KeyOf(std::string text) {
  SortKey key;
  const std::string trimmed = Trim(text);
  if (!trimmed.empty()) {
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, key.value);
    key.number = ec == std::errc() && ptr == end;
  }
  key.text = std::move(text);
  return key;
}

// Every number sorts before every text, so "10" comes before "abc". Numbers compare by value, so
// "3" comes before "10". Texts compare byte by byte as std::string does.
bool Less(const SortKey& a, const SortKey& b) {
  if (a.number != b.number) return a.number;
  if (a.number) return a.value < b.value;
  return a.text < b.text;
}

}  // namespace

// fill_ starts at -1 for each column, so every cell reads empty until Fill or MapColumns maps the
// columns to the result's fields.
ReviewModel::ReviewModel(::tavelo::ReviewTab tab, QObject* parent)
    : QAbstractTableModel(parent), tab_(tab), columns_(ReviewColumns(tab)), fill_(columns_.size(), -1) {}

// With zero data rows one row is still reported. Readers of cells check IsDataRow before touching
// it.
int ReviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(1, dataRows());
}

int ReviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

// sourceRow indexes the result, not the view. An allow text set for the row takes precedence.
// Otherwise fill_ picks the result field, which comes from the page cache when paged or from rows_
// otherwise.
std::string ReviewModel::CellText(int sourceRow, int column) const {
  if (column == kReviewAllowColumn) {
    const auto it = allowText_.find(sourceRow);
    if (it != allowText_.end()) return it->second;
  }
  const int source = fill_[static_cast<std::size_t>(column)];
  if (source < 0) return {};
  if (paged_) {
    const int page = PageOf(sourceRow);
    if (page < 0) return {};
    const Page& p = pages_[static_cast<std::size_t>(page)];
    if (!p.cached) {
      // Drawn before its rows are here: they are read, the cell follows.
      if (!failed_) const_cast<ReviewModel*>(this)->LoadPage(page, {});
      return {};
    }
    // Marks the page as recently drawn for Cache's eviction. This is done through a const Page, so
    // used and tick_ must be writable from const code.
    p.used = ++tick_;
    const auto at = static_cast<std::size_t>(sourceRow - p.first);
    // Guards against a row beyond the cached page's length.
    if (at >= p.cached->size()) return {};
    const auto& row = (*p.cached)[at];
    return static_cast<std::size_t>(source) < row.size()
               ? ReviewCellText(tab_, column, row[static_cast<std::size_t>(source)])
               : std::string();
  }
  return ReviewCellText(tab_, column, rows_.row(static_cast<std::size_t>(sourceRow))[static_cast<std::size_t>(source)]);
}

// Shows the rows reached so far with a "+" while the paged total is unknown, e.g. 200 rows read
// and more pending gives "200+".
QString ReviewModel::CountText() const {
  if (!paged_) return QString::number(dataRows());
  const qint64 total = totalRows();
  if (total >= 0) return QString::number(total);
  return QString::number(dataRows()) + "+";
}

QString ReviewModel::ShownText(int viewRow, int column) const {
  // Checked before IsDataRow, so the placeholder row of an empty grid still shows "1".
  if (column == kReviewNumberColumn) return QString::number(viewRow + 1);
  if (!IsDataRow(viewRow) || column == kReviewCheckColumn) return {};
  return QString::fromStdString(ReviewShownText(tab_, column, CellText(SourceRow(viewRow), column)));
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row(), column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return ShownText(row, column);
    // The raw cell text, which is not passed through ReviewShownText as the display text is.
    case CellTextRole:
      if (!IsDataRow(row)) return column == kReviewNumberColumn ? ShownText(row, column) : QString();
      return column == kReviewNumberColumn ? ShownText(row, column)
                                           : QString::fromStdString(CellText(SourceRow(row), column));
    case Qt::CheckStateRole:
      if (column == kReviewCheckColumn && ReviewHasCheckBoxes(tab_) && IsDataRow(row))
        return IsChecked(SourceRow(row)) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      if (column == kReviewNumberColumn) return int(Qt::AlignCenter);
      return {};
    // True where the text in column 4 differs from the row above. Row 0 and the placeholder row
    // are never block starts.
    case BlockStartRole: {
      if (!ReviewHasDocumentBlocks(tab_) || row == 0 || !IsDataRow(row)) return false;
      constexpr int document = 4;
      return CellText(SourceRow(row), document) != CellText(SourceRow(row - 1), document);
    }
    default:
      return {};
  }
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) {
    // Vertical headers number rows from 1.
    if (role == Qt::DisplayRole) return section + 1;
    return {};
  }
  if (section < 0 || section >= columnCount()) return {};
  const ReviewColumn& c = columns_[static_cast<std::size_t>(section)];
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(c.title);
    case FieldNameRole: return QString::fromStdString(c.field);
    case Qt::TextAlignmentRole:
      // The header's check box sits left of the title.
      if (section == kReviewCheckColumn && ReviewHasCheckBoxes(tab_)) return int(Qt::AlignRight | Qt::AlignVCenter);
      return int(Qt::AlignCenter);
    default: return {};
  }
}

// A cell can be ticked only when SetCheckable is on, it is in the check column, the tab has check
// boxes and the row is a data row.
Qt::ItemFlags ReviewModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (checkable_ && index.column() == kReviewCheckColumn && ReviewHasCheckBoxes(tab_) && IsDataRow(index.row()))
    f |= Qt::ItemIsUserCheckable;
  return f;
}

// Stores nothing: it only emits checkToggled with the source row, and the state changes once the
// receiver calls SetChecked.
bool ReviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable)) return false;
  emit checkToggled(SourceRow(index.row()), value.toInt() == Qt::Checked);
  return true;
}

void ReviewModel::Fill(db::Rows rows) {
  beginResetModel();
  // Bumping all three counters makes any pending first-page read, page read or count finisher drop
  // its result.
  ++generation_;
  ++request_;
  ++searchId_;
  searchPending_ = false;
  ResetPaged();
  for (std::size_t c = 0; c < columns_.size(); ++c)
    fill_[c] = columns_[c].fill.empty() ? -1 : rows.ColumnIndex(columns_[c].fill);
  const int allowFlag = rows.ColumnIndex("allowFlag");
  const std::size_t n = rows.size();
  if (rows_.size() > 1000) {
    // Freeing a big grid's texts takes longer than a frame: a pool thread does it.
    auto old = std::make_shared<db::Rows>(std::move(rows_));
    QThreadPool::globalInstance()->start([old]() mutable { old.reset(); });
  }
  rows_ = std::move(rows);
  // One check entry per row, ticked where allowFlag trims to "1". Without that column every row
  // starts unticked.
  checked_.assign(n, 0);
  if (allowFlag >= 0)
    for (std::size_t i = 0; i < n; ++i) checked_[i] = Trim(rows_.row(i)[static_cast<std::size_t>(allowFlag)]) == "1";
  allowText_.clear();
  // order_ maps a view row to its source row and position_ is its inverse. Both start as the
  // identity, i.e. the result's own order.
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), 0);
  position_ = order_;
  endResetModel();
  // A fresh result is unsorted, so any sorting indicator is cleared.
  SetSorting(false);
  emit newResult();
}

void ReviewModel::SetSorting(bool sorting) {
  // Emits sortingChanged only on an actual change.
  if (sorting_ == sorting) return;
  sorting_ = sorting;
  emit sortingChanged(sorting);
}

void ReviewModel::Clear() { Fill(db::Rows()); }

void ReviewModel::SetCheckable(bool checkable) {
  if (checkable_ == checkable) return;
  checkable_ = checkable;
  // Repaints the check column so the changed flags take effect. An empty result has nothing to
  // repaint.
  if (dataRows() > 0) emit dataChanged(index(0, kReviewCheckColumn), index(dataRows() - 1, kReviewCheckColumn));
}

void ReviewModel::RowChanged(int sourceRow, int first, int last) {
  // Callers pass source rows, which are mapped to the row the view shows.
  const int row = ViewRow(sourceRow);
  emit dataChanged(index(row, first), index(row, last));
}

void ReviewModel::SetChecked(int sourceRow, bool checked) {
  // at() throws for a row outside checked_, which paged results leave empty.
  checked_.at(static_cast<std::size_t>(sourceRow)) = checked;
  RowChanged(sourceRow, kReviewCheckColumn, kReviewCheckColumn);
}

void ReviewModel::SetAllowText(int sourceRow, const std::string& text) {
  // From now on CellText returns this text for the allow column of that row instead of the
  // result's field.
  allowText_[sourceRow] = text;
  RowChanged(sourceRow, kReviewAllowColumn, kReviewAllowColumn);
}

void ReviewModel::sort(int column, Qt::SortOrder order) {
  if (paged_) {
    // The database orders the pages; the rows shown stay until the first is
    // here. A search under way is not turned into a sort of the rows it replaces.
    if (searchPending_ || !pageConnection_ || !pager_ || !pager_->Sortable(column) || dataRows() < 2) return;
    ReviewPageOrder by;
    by.column = column;
    by.descending = order == Qt::DescendingOrder;
    // Ascending on the number column means the result's own order, so the default page order is
    // used.
    if (column == kReviewNumberColumn && !by.descending) by = {};
    std::shared_ptr<const ReviewPager> sorted;
    try {
      sorted = std::make_shared<const ReviewPager>(pager_->WithOrder(by));
    } catch (const std::invalid_argument&) {
      return;
    }
    SetSorting(true);
    // newSearch is false, so neither newResult nor a change to searchPending_ follows; a failure
    // reaches the grid as pageFailed.
    ReadFirstPage(std::move(sorted), {}, [this](const QString& message) { emit pageFailed(message); }, false);
    return;
  }
  if (column < 0 || column >= columnCount() || dataRows() < 2) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes are recorded by source row before the reorder so they can follow their rows
  // afterwards.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> sourceRows;
  sourceRows.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& i : before) sourceRows.push_back(IsDataRow(i.row()) ? SourceRow(i.row()) : -1);

  std::vector<int> next(order_.size());
  std::iota(next.begin(), next.end(), 0);
  if (column == kReviewNumberColumn) {
    // The row numbers stand for the result's own order.
    if (order == Qt::DescendingOrder) std::reverse(next.begin(), next.end());
  } else {
    // Keys are built once per row, not once per comparison. The check column sorts by "1" or "0".
    std::vector<SortKey> keys(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
      keys[i] = column == kReviewCheckColumn ? KeyOf(checked_[i] ? "1" : "0") : KeyOf(CellText(static_cast<int>(i), column));
    // stable_sort keeps the result's order among equal keys. Descending swaps the arguments rather
    // than reversing, so ties still keep that order.
    if (order == Qt::AscendingOrder)
      std::stable_sort(next.begin(), next.end(), [&](int a, int b) { return Less(keys[a], keys[b]); });
    else
      std::stable_sort(next.begin(), next.end(), [&](int a, int b) { return Less(keys[b], keys[a]); });
  }
  order_ = std::move(next);
  // Rebuilds position_ as the inverse of the new order_.
  for (std::size_t v = 0; v < order_.size(); ++v) position_[static_cast<std::size_t>(order_[v])] = static_cast<int>(v);

  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const int source = sourceRows[static_cast<std::size_t>(i)];
    // Placeholder-row indexes stay where they were.
    after.push_back(source < 0 ? before[i] : index(ViewRow(source), before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- paged searches ----

void ReviewModel::ResetPaged() {
  // Returns to the in-memory state. last_ true makes canFetchMore false until a paged result
  // arrives.
  paged_ = false;
  pagedRows_ = 0;
  pager_.reset();
  pages_.clear();
  next_ = {};
  last_ = true;
  fetching_ = false;
  failed_ = false;
  // Whoever waits for rows learns, once this reset is over, that they changed.
  std::vector<std::function<void(bool)>> waiters = std::move(fetchWaiters_);
  fetchWaiters_.clear();
  for (auto& [page, list] : loading_)
    for (auto& w : list) waiters.push_back(std::move(w));
  loading_.clear();
  for (auto& w : waiters)
    if (w) QMetaObject::invokeMethod(this, [w] { w(false); }, Qt::QueuedConnection);
}

// Field names match case-insensitively and the first match wins. Columns without a match or
// without a fill name read empty.
void ReviewModel::MapColumns(const std::vector<std::string>& names) {
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    fill_[c] = -1;
    if (columns_[c].fill.empty()) continue;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (EqualsNoCase(names[i], columns_[c].fill)) {
        fill_[c] = static_cast<int>(i);
        break;
      }
  }
}

void ReviewModel::StartPaged(ReviewConnection* pages, ReviewConnection* counts, const TTaveloErp& erp,
                             ::tavelo::ReviewTab tab, const ReviewFilter& filter, std::function<void()> arrived,
                             std::function<void(const QString&)> failed, std::size_t pageRows) {
  auto pager = std::make_shared<const ReviewPager>(erp, tab, filter, ReviewPageOrder{}, pageRows);
  // Throws std::invalid_argument when there is no page connection.
  if (!pages) throw std::invalid_argument("a paged search needs a connection");
  pageConnection_ = pages;
  // The rows shown keep their own pager until the first page is here.
  const quint64 search = ++searchId_;
  // The count is optional. Its finisher keeps the count only if no newer search began meanwhile,
  // and countFor_ records which search it belongs to.
  if (counts) {
    counts->Post(
        [this, pager, search](db::Database& database, const auto&) -> ReviewConnection::Finish {
          const auto n = static_cast<qint64>(pager->Count(database));
          return [this, search, n] {
            if (search != searchId_) return;
            countFor_ = search;
            count_ = n;
            emit totalChanged();
          };
        },
        {});
  }
  // Blocks sort until this search's first page is here or its read fails.
  searchPending_ = true;
  ReadFirstPage(std::move(pager), std::move(arrived), std::move(failed), true);
}

void ReviewModel::ReadFirstPage(std::shared_ptr<const ReviewPager> pager, std::function<void()> arrived,
                                std::function<void(const QString&)> failed, bool newSearch) {
  // A newer first-page read, from a search or a sort, makes this one's finishers return early.
  const quint64 request = ++request_;
  const quint64 search = searchId_;
  if (!pageConnection_) return;  // StartPaged and sort come with one
  pageConnection_->Post(
      [this, pager, request, search, arrived, newSearch](db::Database& database,
                                                        const auto&) -> ReviewConnection::Finish {
        auto page = std::make_shared<ReviewPage>(pager->Read(database, {}));
        return [this, pager, page, request, search, arrived, newSearch] {
          // A newer request, including a Fill, has superseded this page.
          if (request != request_) return;
          beginResetModel();
          ++generation_;
          // Rows of a paged search are never checked or edited here.
          rows_ = db::Rows();
          checked_.clear();
          allowText_.clear();
          order_.clear();
          position_.clear();
          const quint64 keepCount = countFor_;
          const qint64 keepTotal = count_;
          ResetPaged();
          countFor_ = keepCount;
          count_ = keepTotal;
          paged_ = true;
          pager_ = pager;
          if (newSearch) searchPending_ = false;
          // totalRows uses the count only while it belongs to the shown search. A sort keeps
          // searchId_, so its count stays valid.
          shownSearch_ = search;
          MapColumns(page->columns);
          Page first;
          first.rows = static_cast<int>(page->rows.size());
          // The first page starts at row 0 with a default start, which Cache never evicts.
          first.cached = std::make_shared<const std::vector<std::vector<std::string>>>(std::move(page->rows));
          first.used = ++tick_;
          pages_.push_back(std::move(first));
          pagedRows_ = pages_.back().rows;
          next_ = page->next;
          last_ = page->last;
          endResetModel();
          SetSorting(false);
          if (newSearch) emit newResult();
          emit totalChanged();
          if (arrived) arrived();
        };
      },
      [this, request, failed, newSearch](const QString& message) {
        if (request != request_) return;
        if (newSearch) searchPending_ = false;
        SetSorting(false);
        if (failed) failed(message);
      });
}

// Returns -1 while unknown: a paged total comes from the shown search's count, or from the rows
// reached once the last page is in.
qint64 ReviewModel::totalRows() const {
  if (!paged_) return dataRows();
  if (countFor_ == shownSearch_ && count_ >= 0) return count_;
  if (last_) return dataRows();
  return -1;
}

int ReviewModel::PageOf(int row) const {
  if (!paged_ || row < 0 || row >= pagedRows_) return -1;
  // Relies on pages_ being ordered by first row, which FetchMore keeps by always appending at
  // pagedRows_. With pages starting at 0, 100 and 200, row 150 gives upper_bound at index 2, so
  // page 1.
  const auto it = std::upper_bound(pages_.begin(), pages_.end(), row,
                                   [](int r, const Page& p) { return r < p.first; });
  return static_cast<int>(it - pages_.begin()) - 1;
}

int ReviewModel::cachedPages() const {
  int n = 0;
  for (const Page& p : pages_) n += p.cached ? 1 : 0;
  return n;
}

bool ReviewModel::canFetchMore(const QModelIndex& parent) const {
  // False once the last page is in, while a read is under way, or after a failure or StopReading.
  return !parent.isValid() && paged_ && !last_ && !fetching_ && !failed_;
}

void ReviewModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid()) FetchMore({});
}

void ReviewModel::PageError(const QString& message) {
  // No more reads on their own until the next search: one message, not one per drawn row.
  failed_ = true;
  emit pageFailed(message);
}

void ReviewModel::Cache(int page, std::vector<std::vector<std::string>> rows) {
  Page& p = pages_.at(static_cast<std::size_t>(page));
  // The log changed under a page read again: the grid keeps its row count.
  rows.resize(static_cast<std::size_t>(p.rows));
  p.cached = std::make_shared<const std::vector<std::vector<std::string>>>(std::move(rows));
  p.used = ++tick_;
  // The least recently drawn pages go. The first stays (it was read without
  // a start), and so do this page and the one before it: rows next to those
  // just added keep their texts.
  while (cachedPages() > cachedLimit_) {
    Page* oldest = nullptr;
    for (std::size_t i = 1; i < pages_.size(); ++i) {
      Page& c = pages_[i];
      if (!c.cached || static_cast<int>(i) == page || static_cast<int>(i) == page - 1) continue;
      if (!oldest || c.used < oldest->used) oldest = &c;
    }
    if (!oldest) break;
    oldest->cached.reset();
  }
}

void ReviewModel::LoadPage(int page, std::function<void(bool)> done) {
  if (!paged_ || page < 0 || page >= pageCount()) {
    if (done) done(false);
    return;
  }
  Page& p = pages_[static_cast<std::size_t>(page)];
  if (p.cached) {
    p.used = ++tick_;
    if (done) done(true);
    return;
  }
  // After a failure only reads that wait with a callback still go on, so drawn cells stop
  // triggering reads.
  if ((failed_ && !done) || !pageConnection_) {
    if (done) done(false);
    return;
  }
  auto& waiting = loading_[page];
  waiting.push_back(std::move(done));
  // Requests for a page already being read only queue their callback and share the single read.
  if (waiting.size() > 1) return;
  const quint64 generation = generation_;
  const auto pager = pager_;
  const ReviewPageStart start = p.start;
  // Looks the page up again, because a reset may have cleared loading_ and already answered those
  // waiters false.
  const auto finishWaiters = [this, page](bool ok) {
    auto it = loading_.find(page);
    if (it == loading_.end()) return;
    auto waiters = std::move(it->second);
    loading_.erase(it);
    for (auto& w : waiters)
      if (w) w(ok);
  };
  pageConnection_->Post(
      [this, pager, start, generation, page, finishWaiters](db::Database& database,
                                                             const auto&) -> ReviewConnection::Finish {
        auto read = std::make_shared<ReviewPage>(pager->Read(database, start));
        return [this, read, generation, page, finishWaiters] {
          if (generation != generation_) return;
          Cache(page, std::move(read->rows));
          const Page& p = pages_[static_cast<std::size_t>(page)];
          // Page rows are used as view rows directly, since paged results are never reordered
          // locally.
          if (p.rows > 0) emit dataChanged(index(p.first, 0), index(p.first + p.rows - 1, columnCount() - 1));
          finishWaiters(true);
        };
      },
      [this, generation, finishWaiters](const QString& message) {
        if (generation != generation_) return;
        PageError(message);
        finishWaiters(false);
      });
}

void ReviewModel::StopReading() {
  // Drops the connection and sets failed_, so LoadPage and FetchMore answer false from now on.
  // Reads already posted still finish.
  if (!paged_) return;
  failed_ = true;
  pageConnection_ = nullptr;
}

void ReviewModel::FetchMore(std::function<void(bool)> done) {
  if (!paged_ || last_ || failed_ || !pageConnection_) {
    if (done) done(false);
    return;
  }
  // Callers arriving during a read only add their callback and are answered when that read ends.
  fetchWaiters_.push_back(std::move(done));
  if (fetching_) return;
  fetching_ = true;
  const quint64 generation = generation_;
  const auto pager = pager_;
  const ReviewPageStart start = next_;
  const auto finishWaiters = [this](bool ok) {
    auto waiters = std::move(fetchWaiters_);
    fetchWaiters_.clear();
    for (auto& w : waiters)
      if (w) w(ok);
  };
  pageConnection_->Post(
      [this, pager, start, generation, finishWaiters](db::Database& database,
                                                       const auto&) -> ReviewConnection::Finish {
        auto read = std::make_shared<ReviewPage>(pager->Read(database, start));
        return [this, read, generation, start, finishWaiters] {
          if (generation != generation_) return;
          fetching_ = false;
          const int n = static_cast<int>(read->rows.size());
          last_ = read->last;
          next_ = read->next;
          if (n > 0) {
            beginInsertRows({}, pagedRows_, pagedRows_ + n - 1);
            Page page;
            // The page keeps its start so LoadPage can read it again after eviction.
            page.start = start;
            page.first = pagedRows_;
            page.rows = n;
            pages_.push_back(std::move(page));
            pagedRows_ += n;
            Cache(pageCount() - 1, std::move(read->rows));
            endInsertRows();
          }
          // Reaching the last page can make the total known, so the footer is told.
          if (last_) emit totalChanged();
          // A read that returned no rows appends nothing and answers false.
          finishWaiters(n > 0);
        };
      },
      [this, generation, finishWaiters](const QString& message) {
        if (generation != generation_) return;
        fetching_ = false;
        PageError(message);
        finishWaiters(false);
      });
}

}  // namespace tavelo::app
