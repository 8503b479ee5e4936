#include "app/review/ReviewModel.h"

#include <QThreadPool>

#include <algorithm>
#include <charconv>
#include <memory>
#include <numeric>

#include "model/SqlText.h"

namespace tavelo::app {

namespace {

// Sort key of a cell: numbers by value before texts by their bytes.
struct SortKey {
  bool number = false;
  double value = 0;
  std::string text;
};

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

bool Less(const SortKey& a, const SortKey& b) {
  if (a.number != b.number) return a.number;
  if (a.number) return a.value < b.value;
  return a.text < b.text;
}

}  // namespace

ReviewModel::ReviewModel(::tavelo::ReviewTab tab, QObject* parent)
    : QAbstractTableModel(parent), tab_(tab), columns_(ReviewColumns(tab)), fill_(columns_.size(), -1) {}

int ReviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : std::max(1, dataRows());
}

int ReviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

std::string ReviewModel::CellText(int sourceRow, int column) const {
  if (column == kReviewAllowColumn) {
    const auto it = allowText_.find(sourceRow);
    if (it != allowText_.end()) return it->second;
  }
  const int source = fill_[static_cast<std::size_t>(column)];
  if (source < 0) return {};
  return ReviewCellText(tab_, column, rows_.row(static_cast<std::size_t>(sourceRow))[static_cast<std::size_t>(source)]);
}

QString ReviewModel::ShownText(int viewRow, int column) const {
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

Qt::ItemFlags ReviewModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (checkable_ && index.column() == kReviewCheckColumn && ReviewHasCheckBoxes(tab_) && IsDataRow(index.row()))
    f |= Qt::ItemIsUserCheckable;
  return f;
}

bool ReviewModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable)) return false;
  emit checkToggled(SourceRow(index.row()), value.toInt() == Qt::Checked);
  return true;
}

void ReviewModel::Fill(db::Rows rows) {
  beginResetModel();
  ++generation_;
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
  checked_.assign(n, 0);
  if (allowFlag >= 0)
    for (std::size_t i = 0; i < n; ++i) checked_[i] = Trim(rows_.row(i)[static_cast<std::size_t>(allowFlag)]) == "1";
  allowText_.clear();
  order_.resize(n);
  std::iota(order_.begin(), order_.end(), 0);
  position_ = order_;
  endResetModel();
}

void ReviewModel::Clear() { Fill(db::Rows()); }

void ReviewModel::SetCheckable(bool checkable) {
  if (checkable_ == checkable) return;
  checkable_ = checkable;
  if (dataRows() > 0) emit dataChanged(index(0, kReviewCheckColumn), index(dataRows() - 1, kReviewCheckColumn));
}

void ReviewModel::RowChanged(int sourceRow, int first, int last) {
  const int row = ViewRow(sourceRow);
  emit dataChanged(index(row, first), index(row, last));
}

void ReviewModel::SetChecked(int sourceRow, bool checked) {
  checked_.at(static_cast<std::size_t>(sourceRow)) = checked;
  RowChanged(sourceRow, kReviewCheckColumn, kReviewCheckColumn);
}

void ReviewModel::SetAllowText(int sourceRow, const std::string& text) {
  allowText_[sourceRow] = text;
  RowChanged(sourceRow, kReviewAllowColumn, kReviewAllowColumn);
}

void ReviewModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount() || dataRows() < 2) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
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
    std::vector<SortKey> keys(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
      keys[i] = column == kReviewCheckColumn ? KeyOf(checked_[i] ? "1" : "0") : KeyOf(CellText(static_cast<int>(i), column));
    if (order == Qt::AscendingOrder)
      std::stable_sort(next.begin(), next.end(), [&](int a, int b) { return Less(keys[a], keys[b]); });
    else
      std::stable_sort(next.begin(), next.end(), [&](int a, int b) { return Less(keys[b], keys[a]); });
  }
  order_ = std::move(next);
  for (std::size_t v = 0; v < order_.size(); ++v) position_[static_cast<std::size_t>(order_[v])] = static_cast<int>(v);

  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) {
    const int source = sourceRows[static_cast<std::size_t>(i)];
    after.push_back(source < 0 ? before[i] : index(ViewRow(source), before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace tavelo::app
