/*
 * Shared grid helpers. Two replaceable hooks, one for message boxes and one for revealing a file,
 * live in function-local statics; tests set them and an empty hook falls back to the real
 * behaviour. Column widths are read and written with the rule that a hidden column counts as width
 * 0. GridWidths turns a grid's columns into a vector of ints and passes it to the GridWidths.h
 * config functions under a key. GridClickGuard pulls a cursor that lies outside the model back
 * inside it.
 */
#include "app/review/GridHelpers.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QUrl>

#include <exception>
#include <vector>

#include "config/GridWidths.h"
#include "engine/ReviewColumns.h"

namespace tavelo::app {

namespace {

// The sink is a function-local static, so it exists on first use whatever the order of static
// initialisation. It stays empty until SetGridMessageSink fills it, and while empty
// ShowGridMessage shows a real box.
GridMessageSink& MessageSink() {
  static GridMessageSink sink;
  return sink;
}

RevealFileFn& Reveal() {
  static RevealFileFn reveal;
  return reveal;
}

// Returns the first visible column at or after `from`. When there is no model, or every later
// column is hidden, it returns `from` itself, so the caller always gets an index even if that
// column is hidden.
int FirstVisibleColumn(const QTableView* grid, int from) {
  const int count = grid->model() ? grid->model()->columnCount() : 0;
  for (int c = from; c < count; ++c)
    if (!grid->isColumnHidden(c)) return c;
  return from;
}

}  // namespace

// For example, the grid name "x" gives the key "FrmMain_tavelopushdata!@#x".
QString GridWidthsKey(const QString& gridName) { return QString(kMainWindowName) + "!@#" + gridName; }

void SetGridMessageSink(GridMessageSink sink) { MessageSink() = std::move(sink); }

void ShowGridMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  if (MessageSink()) {
    MessageSink()(parent, GridMessage{icon, title, text});
    return;
  }
  // The box is shown with open() rather than exec(), so the call returns at once. WA_DeleteOnClose
  // frees the box when the user dismisses it.
  auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void SetRevealFile(RevealFileFn reveal) { Reveal() = std::move(reveal); }

void RevealFile(const QString& path) {
  if (Reveal()) {
    Reveal()(path);
    return;
  }
  // File managers differ in selecting a file; its folder opens everywhere.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

int GridColumnWidth(const QTableView* grid, int column) {
  return grid->isColumnHidden(column) ? 0 : grid->columnWidth(column);
}

// A width of 0 or less hides the column. This mirrors GridColumnWidth, so a saved 0 hides the same
// column again when it is loaded.
void SetGridColumnWidth(QTableView* grid, int column, int width) {
  if (width <= 0) {
    grid->setColumnHidden(column, true);
    return;
  }
  grid->setColumnHidden(column, false);
  grid->setColumnWidth(column, width);
}

bool GridWidths(QTableView* grid, GridWidthsMode mode, const QString& key) {
  // Without a model the count is 0, so Load and Save then work on empty vectors.
  const int count = grid->model() ? grid->model()->columnCount() : 0;
  try {
    switch (mode) {
      case GridWidthsMode::SizingOn:
      case GridWidthsMode::SizingOff:
        grid->horizontalHeader()->setSectionResizeMode(mode == GridWidthsMode::SizingOn ? QHeaderView::Interactive
                                                                                       : QHeaderView::Fixed);
        return true;
      case GridWidthsMode::Load: {
        std::vector<int> widths;
        for (int c = 0; c < count; ++c) widths.push_back(GridColumnWidth(grid, c));
        // The snapshot lets the code touch only the columns whose loaded width differs. For
        // example, before {80,0,120} and loaded {80,60,120}: only column 1 is unhidden and set to
        // 60.
        const std::vector<int> before = widths;
        // When LoadGridWidths returns false, the grid is left exactly as it was.
        if (!LoadGridWidths(key.toStdString(), widths)) return false;
        for (int c = 0; c < count; ++c)
          if (widths[c] != before[c]) SetGridColumnWidth(grid, c, widths[c]);
        return true;
      }
      case GridWidthsMode::Save: {
        std::vector<int> widths;
        for (int c = 0; c < count; ++c) widths.push_back(GridColumnWidth(grid, c));
        SaveGridWidths(key.toStdString(), widths);
        return true;
      }
      case GridWidthsMode::Delete:
        return DeleteGridWidths(key.toStdString());
    }
  } catch (const std::exception&) {
    // The file could not be written: the caller reports the failure.
  }
  // Reached only when an exception was caught.
  return false;
}

// A current index that is invalid counts as lying past both ends. For example, with 5 rows and 10
// columns, (7,3) becomes (0,3), and an invalid index becomes row 0 at the first visible non-fixed
// column.
void GridClickGuard(QTableView* grid) {
  if (!grid->model()) return;
  const QModelIndex current = grid->currentIndex();
  const int rows = grid->model()->rowCount(), columns = grid->model()->columnCount();
  int row = current.isValid() ? current.row() : rows;
  int column = current.isValid() ? current.column() : columns;
  if (row < rows && column < columns) return;
  if (row >= rows) row = 0;
  if (column >= columns) column = FirstVisibleColumn(grid, kReviewFixedColumns);
  grid->setCurrentIndex(grid->model()->index(row, column));
}

}  // namespace tavelo::app
