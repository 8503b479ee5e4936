/*
 * A table view over a ReviewModel. It has a header whose check column carries a tick-all box, a
 * delegate for search highlights and block borders, a footer with the label and count, and a
 * search bar. The footer and bar are placed by hand below the viewport. Copy and Find walk the
 * rows step by step. Each walk keeps its state in a shared struct stamped with the model's
 * generation. Pages that are not in hand are loaded through LoadPage or FetchMore, and each
 * continuation is queued back through a QPointer. A destroyed grid, a replaced walk or a reset
 * model therefore ends the walk instead of using stale rows. GridKeyDown routes the keyboard
 * commands.
 */
#include "app/review/ReviewGrid.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>

#include "app/review/GridHelpers.h"
#include "config/GridWidths.h"

namespace tavelo::app {

namespace {

constexpr int kRowHeight = 22;
constexpr int kBoxMargin = 4;

// The style's own check-box indicator size. CheckBoxRect and paintSection both use it, so the
// drawn box and its measured rectangle match.
QSize CheckBoxSize(const QWidget* widget) {
  QStyleOptionButton option;
  return widget->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, widget).size();
}

}  // namespace

// ---- header ----

ReviewHeader::ReviewHeader(bool checkBox, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), checkBox_(checkBox) {}

// The header repaints only when the value actually changes.
void ReviewHeader::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  viewport()->update();
}

void ReviewHeader::SetCheckable(bool checkable) {
  if (checkable_ == checkable) return;
  checkable_ = checkable;
  viewport()->update();
}

// Viewport coordinates: kBoxMargin in from the check column's left edge and centred vertically.
QRect ReviewHeader::CheckBoxRect() const {
  const QSize box = CheckBoxSize(this);
  return QRect(sectionViewportPosition(kReviewCheckColumn) + kBoxMargin, (height() - box.height()) / 2, box.width(),
               box.height());
}

// The base painter is wrapped in save/restore so the box is drawn with a clean painter state.
void ReviewHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  if (!checkBox_ || logicalIndex != kReviewCheckColumn) return;
  QStyleOptionButton option;
  const QSize box = CheckBoxSize(this);
  option.rect = QRect(rect.left() + kBoxMargin, rect.center().y() - box.height() / 2 + 1, box.width(), box.height());
  // A box that is not checkable still shows its ticked state but is drawn disabled.
  option.state = (checked_ ? QStyle::State_On : QStyle::State_Off) | (checkable_ ? QStyle::State_Enabled : QStyle::State_None);
  option.palette = palette();
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
}

// Only the inner part of the check section counts as the box cell; the grip margin plus 1 on each
// side stays with column resizing. For example, a section at 0 with width 30 and a grip of 5
// reacts to x in [5,25).
bool ReviewHeader::OnCheckCell(const QPoint& pos) const {
  if (!checkBox_ || isSectionHidden(kReviewCheckColumn) || logicalIndexAt(pos) != kReviewCheckColumn) return false;
  // The edges belong to the column sizing.
  const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this) + 1;
  const int left = sectionViewportPosition(kReviewCheckColumn);
  return pos.x() >= left + grip && pos.x() < left + sectionSize(kReviewCheckColumn) - grip;
}

void ReviewHeader::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && OnCheckCell(event->position().toPoint())) {
    // The cell ticks every row; it never sorts.
    pressedOnBox_ = true;
    if (checkable_) {
      checked_ = !checked_;
      viewport()->update();
      emit checkToggled(checked_);
    }
    return;
  }
  QHeaderView::mousePressEvent(event);
}

void ReviewHeader::mouseReleaseEvent(QMouseEvent* event) {
  if (pressedOnBox_) {
    pressedOnBox_ = false;
    return;
  }
  QHeaderView::mouseReleaseEvent(event);
}

// ---- cells ----

ReviewDelegate::ReviewDelegate(ReviewGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void ReviewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The highlight is filled before the base paint, so the cell text draws over it.
  if (grid_->IsHighlighted(index)) painter->fillRect(option.rect, QColor(255, 230, 120));
  QStyledItemDelegate::paint(painter, option, index);
  // A left line is drawn on the tab's border columns, and a top line on rows where BlockStartRole
  // is true.
  const auto& borders = ReviewBorderColumns(grid_->reviewModel()->tab());
  const bool left = std::find(borders.begin(), borders.end(), index.column()) != borders.end();
  const bool top = index.data(BlockStartRole).toBool();
  if (!left && !top) return;
  painter->save();
  painter->setPen(QPen(Qt::black, 1));
  if (left) painter->drawLine(option.rect.topLeft(), option.rect.bottomLeft());
  if (top) painter->drawLine(option.rect.topLeft(), option.rect.topRight());
  painter->restore();
}

// ---- footer ----

GridFooter::GridFooter(ReviewGrid* grid) : QWidget(grid), grid_(grid) { setObjectName("footer"); }

// Only the height is used: one row plus 2. updateGeometries sets the footer's width itself.
QSize GridFooter::sizeHint() const { return QSize(100, kRowHeight + 2); }

QString GridFooter::Text(int column) const {
  const ReviewModel* model = grid_->reviewModel();
  if (column == kReviewFooterLabelColumn) return QString::fromUtf8(kReviewFooterLabel);
  if (column == ReviewFooterCountColumn(model->tab())) return model->CountText();
  return {};
}

// Footer cells follow the header's sections, so they resize and scroll with the columns. Sections
// wholly outside the footer are skipped.
void GridFooter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().button());
  const QHeaderView* header = grid_->horizontalHeader();
  const QColor line = palette().color(QPalette::Mid);
  for (int c = 0; c < grid_->reviewModel()->columnCount(); ++c) {
    if (header->isSectionHidden(c)) continue;
    const QRect cell(header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
    if (cell.right() < 0 || cell.left() > width()) continue;
    painter.setPen(line);
    painter.drawLine(cell.topLeft(), cell.topRight());
    painter.drawLine(cell.topRight(), cell.bottomRight());
    const QString text = Text(c);
    if (text.isEmpty()) continue;
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  }
}

// ---- search bar ----

GridSearchBar::GridSearchBar(ReviewGrid* grid) : QWidget(grid), grid_(grid) {
  setObjectName("searchBar");
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  close_ = new QToolButton(this);
  close_->setObjectName("searchClose");
  close_->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  close_->setToolTip("关闭");
  close_->setAutoRaise(true);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("searchText");
  edit_->setMaximumWidth(220);
  next_ = new QPushButton("查找下一个", this);
  next_->setObjectName("searchNext");
  next_->setToolTip("查找\"当前列\"下一个");
  previous_ = new QPushButton("查找上一个", this);
  previous_->setObjectName("searchPrevious");
  previous_->setToolTip("查找\"当前列\"上一个");
  highlight_ = new QPushButton("匹配高亮", this);
  highlight_->setObjectName("searchHighlight");
  highlight_->setToolTip("匹配高亮");
  highlight_->setCheckable(true);
  status_ = new QLabel("正在查找…", this);
  status_->setObjectName("searchStatus");
  status_->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{close_, edit_, next_, previous_, highlight_, status_})
    layout->addWidget(w);
  layout->addStretch(1);

  // Found while typing, from the current row on.
  connect(edit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // includeCurrent is true, so the match can stay on the current cell while more text is typed.
    if (!text.isEmpty()) grid_->Find(text, true, true);
    grid_->viewport()->update();
  });
  // Return and the next button search forward from the row after the current one; the previous
  // button searches backward.
  connect(edit_, &QLineEdit::returnPressed, this, [this] { grid_->Find(edit_->text(), true, false); });
  connect(next_, &QPushButton::clicked, this, [this] { grid_->Find(edit_->text(), true, false); });
  connect(previous_, &QPushButton::clicked, this, [this] { grid_->Find(edit_->text(), false, false); });
  connect(highlight_, &QPushButton::toggled, this, [this](bool on) { grid_->SetHighlight(on); });
  connect(close_, &QToolButton::clicked, this, [this] { grid_->HideSearchBar(); });
}

void GridSearchBar::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    grid_->HideSearchBar();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- grid ----

ReviewGrid::ReviewGrid(ReviewModel* model, QWidget* parent) : QTableView(parent), model_(model) {
  // Whether the header gets a check box is decided by the tab, before the model is set.
  header_ = new ReviewHeader(ReviewHasCheckBoxes(model->tab()), this);
  setHorizontalHeader(header_);
  setModel(model);
  setItemDelegate(new ReviewDelegate(this));

  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  header_->setSectionResizeMode(QHeaderView::Interactive);
  header_->setStretchLastSection(false);
  header_->setHighlightSections(false);
  header_->setDefaultAlignment(Qt::AlignCenter);
  header_->setMinimumSectionSize(8);
  header_->setSectionsClickable(true);
  header_->setSortIndicatorShown(true);
  // -1 means no column is sorted at first.
  header_->setSortIndicator(-1, Qt::AscendingOrder);
  setSortingEnabled(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  const auto& columns = ReviewColumns(model->tab());
  // Default widths come from the tab's column table; a width of 0 hides the column.
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) SetGridColumnWidth(this, c, columns[c].width);

  footer_ = new GridFooter(this);
  searchBar_ = new GridSearchBar(this);
  searchBar_->hide();
  // The footer paints per section, so it must be redrawn on any change to columns, scrolling or
  // rows.
  auto repaintFooter = [this] { footer_->update(); };
  connect(header_, &QHeaderView::sectionResized, footer_, repaintFooter);
  connect(header_, &QHeaderView::geometriesChanged, footer_, repaintFooter);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_, repaintFooter);
  connect(model, &QAbstractItemModel::modelReset, footer_, repaintFooter);
  connect(model, &QAbstractItemModel::rowsInserted, footer_, repaintFooter);
  connect(model, &ReviewModel::totalChanged, footer_, repaintFooter);
  // A new search's rows come unsorted (a paged grid sorted by the database
  // keeps its indicator).
  connect(model, &ReviewModel::newResult, header_, [this] { header_->setSortIndicator(-1, Qt::AscendingOrder); });
  // Rows replaced: a copy or a search under way ends.
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    // A running search ends because its row numbers belong to the old rows.
    if (findWalk_) EndFind(false);
    if (!currentIndex().isValid()) MoveToFirstDataCell();
  });
}

// Falls back to the old layout, where the widths were kept under the window's name alone.
bool ReviewGrid::LoadWidths() {
  return GridWidths(this, GridWidthsMode::Load, widthsKey_) || GridWidths(this, GridWidthsMode::Load, kMainWindowName);
}

bool ReviewGrid::SaveWidths() { return GridWidths(this, GridWidthsMode::Save, widthsKey_); }

// The first visible non-fixed column, or kReviewFixedColumns when all of them are hidden.
int ReviewGrid::FirstDataColumn() const {
  for (int c = kReviewFixedColumns; c < model_->columnCount(); ++c)
    if (!isColumnHidden(c)) return c;
  return kReviewFixedColumns;
}

void ReviewGrid::MoveToFirstDataCell() { setCurrentIndex(model_->index(0, FirstDataColumn())); }

void ReviewGrid::updateGeometries() {
  QTableView::updateGeometries();
  // placing_ stops re-entry, since setViewportMargins triggers updateGeometries again.
  if (placing_ || !footer_) return;
  placing_ = true;
  const int footerHeight = footer_->sizeHint().height();
  // isVisibleTo counts the bar as visible even before the grid itself is shown.
  const int barHeight = searchBar_->isVisibleTo(this) ? searchBar_->sizeHint().height() : 0;
  const QMargins margins = viewportMargins();
  // The bottom margin reserves room for the footer and, when shown, the bar. For example, a footer
  // of 24 (22+2) plus a bar of 30 gives a margin of 54.
  if (margins.bottom() != footerHeight + barHeight)
    setViewportMargins(margins.left(), margins.top(), margins.right(), footerHeight + barHeight);
  const QRect area = viewport()->geometry();
  footer_->setGeometry(area.left(), area.bottom() + 1, area.width(), footerHeight);
  // The bar also spans the left margin, so it starts at the grid's edge.
  searchBar_->setGeometry(area.left() - margins.left(), area.bottom() + 1 + footerHeight,
                          area.width() + margins.left(), barHeight);
  placing_ = false;
}

void ReviewGrid::keyPressEvent(QKeyEvent* event) {
  // GridKeyDown handles the key first; the base class gets only the keys it leaves.
  if (GridKeyDown(this, event, widthsKey_)) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void ReviewGrid::mousePressEvent(QMouseEvent* event) {
  // The base press moves the cursor first; the guard then repairs a cursor left outside the model.
  QTableView::mousePressEvent(event);
  GridClickGuard(this);
}

// The check column copies as a tick for checked data rows and as empty otherwise. Every other cell
// copies its shown text.
QString ReviewGrid::CopyText(int row, int column) const {
  if (column == kReviewCheckColumn && ReviewHasCheckBoxes(model_->tab()))
    return model_->IsDataRow(row) && model_->IsChecked(model_->SourceRow(row)) ? QStringLiteral("√") : QString();
  return model_->ShownText(row, column);
}

ReviewGrid::Bounds ReviewGrid::SelectionBounds() const {
  Bounds b;
  b.selection = selectionModel()->selection();
  // With nothing selected, the current cell is treated as the selection.
  if (b.selection.isEmpty() && currentIndex().isValid()) b.selection.select(currentIndex(), currentIndex());
  if (b.selection.isEmpty()) return b;
  b.top = INT_MAX;
  b.left = INT_MAX;
  // The bounds are the bounding rectangle of all selection ranges.
  for (const QItemSelectionRange& range : b.selection) {
    b.top = std::min(b.top, range.top());
    b.bottom = std::max(b.bottom, range.bottom());
    b.left = std::min(b.left, range.left());
    b.right = std::max(b.right, range.right());
  }
  return b;
}

// Columns inside the bounds that are not selected give empty cells, so a ragged selection keeps
// its columns aligned. Hidden columns are left out. For example, selected cells (0,1) and (1,2)
// give "a\t" and "\tb".
QString ReviewGrid::RowText(const Bounds& b, int row) const {
  QStringList cells;
  for (int column = b.left; column <= b.right; ++column) {
    if (isColumnHidden(column)) continue;
    cells << (b.selection.contains(model_->index(row, column)) ? CopyText(row, column) : QString());
  }
  return cells.join('\t');
}

QString ReviewGrid::SelectionText() const {
  const Bounds b = SelectionBounds();
  QStringList lines;
  for (int row = b.top; row <= b.bottom; ++row)
    if (!isRowHidden(row)) lines << RowText(b, row);
  return lines.join('\n');
}

// The walk's state is shared between the grid and the page callbacks. generation records which
// model rows the walk started on.
struct ReviewGrid::CopyWalk {
  Bounds bounds;
  int row = 0;
  quint64 generation = 0;
  QStringList lines;
  bool cancelled = false;
};

void ReviewGrid::Copy() {
  if (copyWalk_) return;  // one at a time: the progress window is showing
  const Bounds b = SelectionBounds();
  bool inHand = true;
  // For a paged model, the copy is done at once only when every page from top to bottom is cached.
  // The loop stops at the first page that is not.
  if (model_->paged() && b.bottom >= b.top)
    for (int page = model_->PageOf(b.top); page >= 0 && page <= model_->PageOf(b.bottom) && inHand; ++page)
      inHand = model_->PageCached(page);
  if (inHand) {
    QApplication::clipboard()->setText(SelectionText());
    emit copied(true);
    return;
  }
  auto walk = std::make_shared<CopyWalk>();
  walk->bounds = b;
  walk->row = b.top;
  walk->generation = model_->generation();
  copyWalk_ = walk;
  // The maximum is the row count. The dialog appears only after 300 ms, and it neither closes nor
  // resets itself; EndCopy closes it.
  auto* progress = new QProgressDialog("正在复制…", "取消", 0, b.bottom - b.top + 1, this);
  progress->setObjectName("copyProgress");
  progress->setWindowTitle("提示");
  progress->setWindowModality(Qt::WindowModal);
  progress->setMinimumDuration(300);
  progress->setAutoClose(false);
  progress->setAutoReset(false);
  progress->setAttribute(Qt::WA_DeleteOnClose);
  connect(progress, &QProgressDialog::canceled, this, [walk] { walk->cancelled = true; });
  copyProgress_ = progress;
  CopyStep(walk);
}

void ReviewGrid::EndCopy(const std::shared_ptr<CopyWalk>& walk, bool complete) {
  // Only the active walk can end. A late callback for a walk that was already ended does nothing.
  if (copyWalk_ != walk) return;
  copyWalk_.reset();
  if (complete) QApplication::clipboard()->setText(walk->lines.join('\n'));
  if (copyProgress_) copyProgress_->close();
  copyProgress_ = nullptr;
  emit copied(complete);
}

void ReviewGrid::CopyStep(const std::shared_ptr<CopyWalk>& walk) {
  if (copyProgress_ && copyProgress_->wasCanceled()) walk->cancelled = true;
  // The rows were replaced during the copy (generation changed), so it ends without touching the
  // clipboard.
  if (walk->cancelled || model_->generation() != walk->generation) return EndCopy(walk, false);
  if (walk->row > walk->bounds.bottom) return EndCopy(walk, true);
  const int page = model_->PageOf(walk->row);
  // PageOf returns a negative value when the row lies in no page.
  if (page < 0) return EndCopy(walk, false);
  // The page's rows are read on the tab's connection; each page's lines are
  // made here as it comes, and the next page is asked for on the next turn
  // of the window's loop.
  model_->LoadPage(page, [grid = QPointer<ReviewGrid>(this), walk, page](bool ok) {
    if (!grid) return;
    if (!ok || walk->cancelled || grid->model_->generation() != walk->generation) return grid->EndCopy(walk, false);
    // The last row to take from this page. For example, a page starting at 100 with 50 rows and a
    // bottom of 170 gives 149.
    const int end = std::min(walk->bounds.bottom, grid->model_->PageFirstRow(page) + grid->model_->PageRows(page) - 1);
    for (; walk->row <= end; ++walk->row)
      if (!grid->isRowHidden(walk->row)) walk->lines << grid->RowText(walk->bounds, walk->row);
    if (grid->copyProgress_) grid->copyProgress_->setValue(walk->row - walk->bounds.top);
    // The next page is queued, so the window's loop runs between pages and a click on cancel is
    // seen.
    QMetaObject::invokeMethod(grid, [grid, walk] { if (grid) grid->CopyStep(walk); }, Qt::QueuedConnection);
  });
}

void ReviewGrid::ShowSearchBar() {
  searchBar_->show();
  // Shrinks the viewport so the bar has room.
  updateGeometries();
  searchBar_->edit()->setFocus();
  searchBar_->edit()->selectAll();
}

void ReviewGrid::HideSearchBar() {
  // Closing the bar ends any running search and clears the highlight.
  if (findWalk_) EndFind(false);
  searchBar_->hide();
  highlight_ = false;
  searchBar_->highlightButton()->setChecked(false);
  updateGeometries();
  viewport()->update();
  setFocus();
}

struct ReviewGrid::FindWalk {
  QString text;
  int column = 0;
  int row = 0;
  bool forward = true;
  quint64 generation = 0;
};

// Returns true only for a match found at once. When a page must be fetched it returns false, and
// the result arrives later through findFinished. Without includeCurrent the search starts one row
// away in the search direction.
bool ReviewGrid::Find(const QString& text, bool forward, bool includeCurrent) {
  if (findWalk_) EndFind(false);
  if (text.isEmpty() || model_->dataRows() == 0) {
    emit findFinished(false);
    return false;
  }
  const QModelIndex current = currentIndex();
  auto walk = std::make_shared<FindWalk>();
  walk->text = text;
  walk->forward = forward;
  // The search stays in the current column.
  walk->column = current.isValid() ? current.column() : FirstDataColumn();
  walk->row = current.isValid() ? current.row() : 0;
  if (!includeCurrent) walk->row += forward ? 1 : -1;
  walk->generation = model_->generation();
  findWalk_ = walk;
  // Found among the rows in hand: at once, as before.
  return FindStep(walk) && lastFound_;
}

void ReviewGrid::EndFind(bool found) {
  findWalk_.reset();
  lastFound_ = found;
  searchBar_->statusLabel()->hide();
  emit findFinished(found);
}

bool ReviewGrid::FindStep(const std::shared_ptr<FindWalk>& walk) {
  // The continuation for asynchronous loads. It is dropped when the grid is gone or the walk was
  // replaced, and it re-enters FindStep from the event loop. FindStep returns true when it
  // finished, found or not, and false while waiting.
  const auto again = [grid = QPointer<ReviewGrid>(this), walk](bool ok) {
    if (!grid || grid->findWalk_ != walk) return;
    if (!ok) return grid->EndFind(false);
    QMetaObject::invokeMethod(grid, [grid, walk] { if (grid && grid->findWalk_ == walk) grid->FindStep(walk); },
                              Qt::QueuedConnection);
  };
  const int step = walk->forward ? 1 : -1;
  for (;;) {
    // The walk was replaced, or the rows changed since it began.
    if (findWalk_ != walk || model_->generation() != walk->generation) {
      if (findWalk_ == walk) EndFind(false);
      return true;
    }
    // The walk ran off the top, or off the bottom with nothing more to fetch: no match. A forward
    // walk past the loaded rows fetches more instead.
    if (walk->row < 0 || (walk->row >= model_->dataRows() && !(walk->forward && model_->moreToFetch()))) {
      EndFind(false);
      return true;
    }
    if (walk->row >= model_->dataRows()) {
      // Beyond the rows reached: the next page, then on.
      searchBar_->statusLabel()->show();
      model_->FetchMore(again);
      return false;
    }
    // A model that is not paged has every row in hand, so the walk scans row by row.
    if (!model_->paged()) {
      if (!isRowHidden(walk->row) && CopyText(walk->row, walk->column).contains(walk->text, Qt::CaseInsensitive)) {
        setCurrentIndex(model_->index(walk->row, walk->column));
        EndFind(true);
        return true;
      }
      walk->row += step;
      continue;
    }
    // In a paged model, a missing page is loaded first. Otherwise the walk scans inside the page,
    // and the outer loop carries it into the next page.
    const int page = model_->PageOf(walk->row);
    if (!model_->PageCached(page)) {
      searchBar_->statusLabel()->show();
      model_->LoadPage(page, again);
      return false;
    }
    const int first = model_->PageFirstRow(page), last = first + model_->PageRows(page) - 1;
    for (; walk->row >= first && walk->row <= last; walk->row += step) {
      if (isRowHidden(walk->row)) continue;
      if (CopyText(walk->row, walk->column).contains(walk->text, Qt::CaseInsensitive)) {
        setCurrentIndex(model_->index(walk->row, walk->column));
        EndFind(true);
        return true;
      }
    }
  }
}

void ReviewGrid::SetHighlight(bool on) {
  highlight_ = on;
  viewport()->update();
}

// Highlights only while the bar is visible, only in the current column and only on data rows;
// matching ignores case.
bool ReviewGrid::IsHighlighted(const QModelIndex& index) const {
  if (!highlight_ || !searchBar_->isVisible()) return false;
  const QString text = searchBar_->edit()->text();
  return !text.isEmpty() && index.column() == currentIndex().column() && model_->IsDataRow(index.row()) &&
         CopyText(index.row(), index.column()).contains(text, Qt::CaseInsensitive);
}

// Returns false only for Left or Right while editing, so the editor keeps those keys. Every other
// case, including doing nothing at an edge, consumes the key.
bool ReviewGrid::MoveCursor(int key) {
  const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
  if (horizontal && state() == QAbstractItemView::EditingState) return false;
  QModelIndex current = currentIndex();
  if (!current.isValid()) current = model_->index(0, FirstDataColumn());
  // Horizontal moves never enter the fixed columns.
  const int first = horizontal ? kReviewFixedColumns : 0;
  // The footer is no row of the model: Down stops at the last data row.
  const int last = horizontal ? model_->columnCount() - 1 : model_->rowCount() - 1;
  const auto hidden = [&](int i) { return horizontal ? isColumnHidden(i) : isRowHidden(i); };
  const int from = horizontal ? current.column() : current.row();
  int step = (key == Qt::Key_Left || key == Qt::Key_Up) ? -1 : 1;
  if (step < 0 ? from <= first : from >= last) return true;
  int to = from + step;
  // Over hidden ones; at the first (last) one, back the other way.
  for (int guard = 0; hidden(to) && guard <= 2 * (last - first + 1); ++guard) {
    if (step < 0 && to <= first) step = 1;
    else if (step > 0 && to >= last) step = -1;
    to += step;
  }
  // Still on a hidden entry after the guard, so the cursor is left where it is.
  if (hidden(to)) return true;
  setCurrentIndex(horizontal ? model_->index(current.row(), to) : model_->index(to, current.column()));
  return true;
}

// Order: Alt commands for widths and the widths file, then the arrows, then Ctrl+C and Ctrl+F. The
// function returns false for any other key.
bool GridKeyDown(ReviewGrid* grid, QKeyEvent* event, const QString& key) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers & Qt::AltModifier) {
    const QString title = "提示";
    switch (event->key()) {
      case Qt::Key_O:
        GridWidths(grid, GridWidthsMode::SizingOn, key);
        ShowGridMessage(grid, QMessageBox::Warning, title, "开启可变列宽！");
        return true;
      case Qt::Key_R:
        // LoadWidths tries the grid's own key first, then the window's name.
        if (grid->LoadWidths())
          ShowGridMessage(grid, QMessageBox::Warning, title, "读取配置成功！");
        else
          ShowGridMessage(grid, QMessageBox::Critical, title, "ini文件不存在或当前配置不存在！");
        return true;
      case Qt::Key_S:
      case Qt::Key_W:
        if (GridWidths(grid, GridWidthsMode::Save, key))
          ShowGridMessage(grid, QMessageBox::Warning, title, "设置配置成功！");
        else
          ShowGridMessage(grid, QMessageBox::Critical, title, "设置当前配置失败！");
        return true;
      case Qt::Key_Delete:
      case Qt::Key_D:
        if (GridWidths(grid, GridWidthsMode::Delete, key))
          ShowGridMessage(grid, QMessageBox::Warning, title, "删除配置成功！");
        else
          ShowGridMessage(grid, QMessageBox::Critical, title, "删除当前配置失败！");
        return true;
      case Qt::Key_P:
        // Opens the folder that holds the widths file.
        RevealFile(QString::fromStdString(GridWidthsPath().string()));
        return true;
      default:
        break;
    }
  }
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return grid->MoveCursor(event->key());
    default:
      break;
  }
  if (modifiers & Qt::ControlModifier) {
    if (event->key() == Qt::Key_C) {
      grid->Copy();
      return true;
    }
    if (event->key() == Qt::Key_F) {
      grid->ShowSearchBar();
      return true;
    }
  }
  return false;
}

}  // namespace tavelo::app
