// Helpers every grid of the window shares: column widths in
// bin/Gridswidth.ini, the click guard, and the message boxes of the grids.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QTableView>

#include <functional>

namespace tavelo::app {

// The window's name: grids store their widths under it, "!@#" and the grid's
// name; the file's old layout kept the keyboard commands' widths under the
// window's name alone.
inline constexpr const char* kMainWindowName = "FrmMain_tavelopushdata";
QString GridWidthsKey(const QString& gridName);

// A message box of the grids: title, text and icon. Shown without blocking
// the window; tests take them instead.
struct GridMessage {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title;
  QString text;
};
using GridMessageSink = std::function<void(QWidget* parent, const GridMessage& message)>;
void SetGridMessageSink(GridMessageSink sink);  // empty: real message boxes
void ShowGridMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

// Opens the file manager at a file; failures are ignored. Tests replace it.
using RevealFileFn = std::function<void(const QString& path)>;
void SetRevealFile(RevealFileFn reveal);
void RevealFile(const QString& path);

// A column's width, 0 while it is hidden; a width of 0 hides the column.
int GridColumnWidth(const QTableView* grid, int column);
void SetGridColumnWidth(QTableView* grid, int column, int width);

enum class GridWidthsMode { Load, Save, Delete, SizingOn, SizingOff };
// True when the mode did its work (load: the key's section existed; save:
// the file was written; delete: the section existed).
bool GridWidths(QTableView* grid, GridWidthsMode mode, const QString& key);

// A cursor left beyond the last row or column goes back to the first data
// row or the first non-fixed column.
void GridClickGuard(QTableView* grid);

}  // namespace tavelo::app
