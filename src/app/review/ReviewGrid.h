// One review grid: a table view over a ReviewModel with the header's check
// box, the border lines, the footer row, the search bar and the keyboard
// commands of the window's grids.
#pragma once

#include <QHeaderView>
#include <QItemSelection>
#include <QPointer>
#include <QProgressDialog>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <memory>

#include "app/review/ReviewModel.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tavelo::app {

class ReviewGrid;

// The header row; the "全选" cell of the catalogue and pharmacy grids
// carries a check box, ticked for every row at once.
class ReviewHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit ReviewHeader(bool checkBox, QWidget* parent = nullptr);
  bool checked() const { return checked_; }
  void SetChecked(bool checked);
  // The can-edit rule covers the header cell too.
  void SetCheckable(bool checkable);
  bool checkable() const { return checkable_; }
  // Where the check box is drawn in the viewport (for clicks and tests).
  QRect CheckBoxRect() const;

 signals:
  void checkToggled(bool checked);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool OnCheckCell(const QPoint& pos) const;
  bool checkBox_;
  bool checked_ = false;
  bool checkable_ = false;
  bool pressedOnBox_ = false;
};

// Draws cells as usual, then the grid's black lines: the left edge of the
// border columns and the top edge of each new document's first line.
class ReviewDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit ReviewDelegate(ReviewGrid* grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  ReviewGrid* grid_;
};

// The fixed footer row under the data rows: "合计:" and the row count.
class GridFooter : public QWidget {
  Q_OBJECT
 public:
  explicit GridFooter(ReviewGrid* grid);
  QString Text(int column) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ReviewGrid* grid_;
};

// Ctrl+F: find in the current column while typing.
class GridSearchBar : public QWidget {
  Q_OBJECT
 public:
  explicit GridSearchBar(ReviewGrid* grid);
  QLineEdit* edit() const { return edit_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* previousButton() const { return previous_; }
  QPushButton* highlightButton() const { return highlight_; }
  QToolButton* closeButton() const { return close_; }
  // "正在查找…" while a search reads rows not yet in hand.
  QLabel* statusLabel() const { return status_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ReviewGrid* grid_;
  QLineEdit* edit_;
  QToolButton* close_;
  QPushButton* next_;
  QPushButton* previous_;
  QPushButton* highlight_;
  QLabel* status_;
};

class ReviewGrid : public QTableView {
  Q_OBJECT
 public:
  explicit ReviewGrid(ReviewModel* model, QWidget* parent = nullptr);

  ReviewModel* reviewModel() const { return model_; }
  ReviewHeader* reviewHeader() const { return header_; }
  GridFooter* footer() const { return footer_; }
  GridSearchBar* searchBar() const { return searchBar_; }

  // The key of the grid's own widths section.
  void SetWidthsKey(const QString& key) { widthsKey_ = key; }
  const QString& widthsKey() const { return widthsKey_; }
  // The grid's own section, or the window's section of the file's old layout.
  bool LoadWidths();
  bool SaveWidths();

  void MoveToFirstDataCell();
  // The selected cells as tab-separated lines, as a spreadsheet pastes them
  // (the rows in hand; see Copy).
  QString SelectionText() const;
  // Ctrl+C: SelectionText to the clipboard. Rows of a paged grid that are
  // not in hand are read first, page by page off the window's thread, with a
  // progress window that can cancel; copied(true) once the clipboard holds
  // the text, copied(false) when cancelled, failed or the rows changed.
  void Copy();
  // The progress window of a copy under way, null when none.
  QProgressDialog* copyProgress() const { return copyProgress_; }
  void ShowSearchBar();
  void HideSearchBar();
  // Finds text in the current column from the current row on (or the next
  // one), downwards or upwards, over the whole result: rows of a paged grid
  // not in hand (and those beyond the rows reached) are read page by page
  // off the window's thread. True when found among the rows in hand at once;
  // findFinished tells the outcome in every case. A new search, hiding the
  // bar or new rows end one under way.
  bool Find(const QString& text, bool forward, bool includeCurrent);
  bool finding() const { return findWalk_ != nullptr; }
  // The search bar's matches are highlighted while this is on.
  bool IsHighlighted(const QModelIndex& index) const;
  void SetHighlight(bool on);

  // The first non-fixed column with a width (or from when none).
  int FirstDataColumn() const;

 signals:
  void copied(bool complete);
  void findFinished(bool found);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void updateGeometries() override;

 private:
  friend bool GridKeyDown(ReviewGrid* grid, QKeyEvent* event, const QString& key);
  bool MoveCursor(int key);
  QString CopyText(int row, int column) const;
  struct Bounds {
    QItemSelection selection;
    int top = 0, bottom = -1, left = 0, right = -1;
  };
  Bounds SelectionBounds() const;
  QString RowText(const Bounds& b, int row) const;
  struct CopyWalk;
  struct FindWalk;
  void CopyStep(const std::shared_ptr<CopyWalk>& walk);
  void EndCopy(const std::shared_ptr<CopyWalk>& walk, bool complete);
  // True when the walk ended (found or not); false while rows are read.
  bool FindStep(const std::shared_ptr<FindWalk>& walk);
  void EndFind(bool found);

  ReviewModel* model_;
  ReviewHeader* header_ = nullptr;
  GridFooter* footer_ = nullptr;
  GridSearchBar* searchBar_ = nullptr;
  QString widthsKey_;
  bool placing_ = false;
  bool highlight_ = false;
  std::shared_ptr<CopyWalk> copyWalk_;
  QPointer<QProgressDialog> copyProgress_;
  std::shared_ptr<FindWalk> findWalk_;
  bool lastFound_ = false;
};

// The grid keyboard commands: Alt+O/R/S/W/Delete/D/P on the key's widths,
// the arrow keys over shown cells only, Ctrl+C and Ctrl+F. True when the
// key was a command (the grid's own handling must not run).
bool GridKeyDown(ReviewGrid* grid, QKeyEvent* event, const QString& key);

}  // namespace tavelo::app
