// The grids' column widths in bin/Gridswidth.ini and their keyboard
// commands: round trips, the load rules, each grid's own section, the old
// file layout, the Alt commands' messages, the arrow keys over shown cells
// only, Ctrl+C, Ctrl+F, sorting and the click guard.
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>

#include "app/ReviewTestSupport.h"
#include "config/GridWidths.h"
#include "support/TempHome.h"
#include "util/TextCodec.h"

namespace tavelo::app {

using tavelo::testing::ColumnTitled;
using tavelo::testing::Messages;
using tavelo::testing::ReadBytes;
using tavelo::testing::TempHome;
using tavelo::testing::WriteBytes;

namespace {

std::vector<std::string> CatalogueFields() {
  // The field names of catalogue source rows, in column order.
  return {"medicineId", "medicineCode", "medicineName", "medicineCommonName", "specification", "manufacturer",
          "medicineUnit", "allowFlag", "allowTime", "uploadFlag", "uploadTime", "uploadNote", "uploadBill"};
}

// Builds one row per code with ids counted from 1. Every row is allowed and uploaded; its name is
// "名" plus the code, so names contain the code too.
db::Rows CatalogueRows(const std::vector<std::string>& codes) {
  std::vector<std::vector<std::string>> rows;
  int id = 1;
  for (const auto& code : codes)
    rows.push_back({std::to_string(id++), code, "名" + code, "通" + code, "规格", "厂", "盒", "1",
                    "2020-05-01 10:00:00", "1", "2020-05-02 11:12:13", "", "1"});
  return db::Rows(CatalogueFields(), std::move(rows));
}

// Widths of every model column of the grid, read through GridColumnWidth.
std::vector<int> Widths(const ReviewGrid* grid) {
  std::vector<int> out;
  for (int c = 0; c < grid->model()->columnCount(); ++c) out.push_back(GridColumnWidth(grid, c));
  return out;
}

// Comma-joined with no trailing comma, the Colwidths form; {0,40,60} gives "0,40,60".
std::string Joined(const std::vector<int>& widths) {
  std::string out;
  for (std::size_t i = 0; i < widths.size(); ++i) out += (i ? "," : "") + std::to_string(widths[i]);
  return out;
}

void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(w, key, modifiers);
}

}  // namespace

class ReviewGridTest : public QObject {
  Q_OBJECT

 private slots:
  void WidthsMakeARoundTrip() {
    TempHome home;
    ReviewTab first(ReviewTabKind::Catalogue);
    SetGridColumnWidth(first.grid(), 5, 123);
    // Column 8 is set to 0 before saving. After a reload it shows 130, so a stored 0 is not
    // applied.
    SetGridColumnWidth(first.grid(), 8, 0);
    QVERIFY(first.SaveWidths());
    const std::vector<int> saved = Widths(first.grid());
    // The file holds the grid's own section with CRLF line endings, a Colcount of 15 and every
    // saved width.
    QCOMPARE(ReadBytes(GridWidthsPath()), "[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID1]\r\nColcount=15\r\nColwidths=" +
                                              Joined(saved) + "\r\n");
    QCOMPARE(saved[5], 123);

    ReviewTab second(ReviewTabKind::Catalogue);
    QVERIFY(second.LoadWidths());
    QCOMPARE(GridColumnWidth(second.grid(), 5), 123);
    // A stored 0 hides nothing.
    QCOMPARE(GridColumnWidth(second.grid(), 8), 130);
  }

  void LoadKeepsHiddenColumnsAndNeedsTheSameColumnCount() {
    TempHome home;
    ReviewTab tab(ReviewTabKind::Catalogue);
    const std::vector<int> initial = Widths(tab.grid());
    // Widths for a grid of 26 columns: nothing changes, yet the load succeeds.
    std::vector<int> other(26, 99);
    // The Colcount of 26 does not match the grid's 15 columns. The load still reports success but
    // applies no width.
    WriteBytes(GridWidthsPath(), "[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID1]\r\nColcount=26\r\nColwidths=" + Joined(other) +
                                     "\r\n");
    QVERIFY(tab.LoadWidths());
    QVERIFY(Widths(tab.grid()) == initial);
    // Hidden columns (0, 10, 12) stay hidden; a stored 0 (column 4) changes nothing.
    std::vector<int> stored(15, 77);
    stored[4] = 0;
    WriteBytes(GridWidthsPath(), "[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID1]\r\nColcount=15\r\nColwidths=" + Joined(stored) +
                                     "\r\n");
    QVERIFY(tab.LoadWidths());
    // Columns 13 and 14 are checked as hidden too, beside the 0, 10 and 12 named above.
    for (int c : {0, 10, 12, 13, 14}) QVERIFY2(tab.grid()->isColumnHidden(c), qPrintable(QString::number(c)));
    // Column 4 keeps its starting width of 84, because the stored 0 is skipped.
    QCOMPARE(GridColumnWidth(tab.grid(), 4), 84);
    for (int c : {1, 2, 3, 5, 11}) QCOMPARE(GridColumnWidth(tab.grid(), c), 77);
  }

  void TheOldLayoutIsStillRead() {
    TempHome home;
    ReviewTab tab(ReviewTabKind::Catalogue);
    std::vector<int> shared = Widths(tab.grid());
    shared[6] = 140;
    // The keyboard commands of the old layout saved under the window's name.
    WriteBytes(GridWidthsPath(),
               Utf8ToGbk("[FRMMAIN_TAVELOPUSHDATA]\r\nColcount=15\r\nColwidths=" + Joined(shared) + "\r\n"));
    QVERIFY(tab.LoadWidths());
    QCOMPARE(GridColumnWidth(tab.grid(), 6), 140);
    // The grid's own section comes first.
    shared[6] = 150;
    std::vector<int> own = shared;
    own[6] = 160;
    WriteBytes(GridWidthsPath(), "[FRMMAIN_TAVELOPUSHDATA]\r\nColcount=15\r\nColwidths=" + Joined(shared) +
                                     "\r\n[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID1]\r\nColcount=15\r\nColwidths=" +
                                     Joined(own) + "\r\n");
    QVERIFY(tab.LoadWidths());
    // With both sections present, the grid's own section wins: 160, not the shared 150.
    QCOMPARE(GridColumnWidth(tab.grid(), 6), 160);
  }

  void AltCommandsActOnTheGridsOwnSection() {
    TempHome home;
    Messages messages;
    QStringList revealed;
    // The reveal hook is replaced with a recorder, so Alt+P's path is captured here.
    SetRevealFile([&revealed](const QString& path) { revealed << path; });
    ReviewTab catalogue(ReviewTabKind::Catalogue), stock(ReviewTabKind::Stock);
    struct Step {
      ReviewGrid* grid;
      Qt::Key key;
      QString text;
      QMessageBox::Icon icon;
    };
    ReviewGrid* a = catalogue.grid();
    ReviewGrid* b = stock.grid();
    SetGridColumnWidth(a, 5, 101);
    SetGridColumnWidth(b, 5, 202);
    // Each step must give exactly one message titled "提示" with the listed icon. The first Alt+R
    // finds no file and Alt+D finds nothing to delete, both reported with the Critical icon. Alt+S
    // saves the catalogue grid, Alt+W saves the stock grid and Alt+O turns sizing back on.
    const QList<Step> steps = {
        {a, Qt::Key_R, "ini文件不存在或当前配置不存在！", QMessageBox::Critical},
        {a, Qt::Key_D, "删除当前配置失败！", QMessageBox::Critical},
        {a, Qt::Key_S, "设置配置成功！", QMessageBox::Warning},
        {b, Qt::Key_W, "设置配置成功！", QMessageBox::Warning},
        {a, Qt::Key_O, "开启可变列宽！", QMessageBox::Warning},
    };
    // Sizing off makes the columns Fixed; the Alt+O step must bring back Interactive.
    GridWidths(a, GridWidthsMode::SizingOff, a->widthsKey());
    QCOMPARE(a->horizontalHeader()->sectionResizeMode(5), QHeaderView::Fixed);
    for (const auto& s : steps) {
      messages.taken.clear();
      Key(s.grid, s.key, Qt::AltModifier);
      QCOMPARE(messages.taken.size(), std::size_t(1));
      QCOMPARE(messages.taken[0].text, s.text);
      QCOMPARE(messages.taken[0].title, QString("提示"));
      QCOMPARE(messages.taken[0].icon, s.icon);
    }
    QCOMPARE(a->horizontalHeader()->sectionResizeMode(5), QHeaderView::Interactive);
    // Two grids of 15 columns, each in its own section.
    const std::string file = ReadBytes(GridWidthsPath());
    // The catalogue grid is saved under ADVGRID1 and the stock grid under ADVGRID6, each with its
    // own column 5 (101 and 202).
    QVERIFY(file.find("[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID1]\r\nColcount=15\r\nColwidths=0,40,60,110,84,101,") !=
            std::string::npos);
    QVERIFY(file.find("[FRMMAIN_TAVELOPUSHDATA!@#ADVGRID6]\r\nColcount=15\r\nColwidths=0,40,0,0,84,202,") !=
            std::string::npos);

    // Alt+R reads the grid's own widths back.
    SetGridColumnWidth(a, 5, 55);
    messages.taken.clear();
    // Alt+R restores the saved 101 over the unsaved 55.
    Key(a, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(messages.Texts(), QStringList{"读取配置成功！"});
    QCOMPARE(GridColumnWidth(a, 5), 101);

    // Alt+Delete marks the section; the next load erases it and applies nothing.
    messages.taken.clear();
    Key(a, Qt::Key_Delete, Qt::AltModifier);
    QCOMPARE(messages.Texts(), QStringList{"删除配置成功！"});
    QCOMPARE(messages.taken[0].icon, QMessageBox::Warning);
    SetGridColumnWidth(a, 5, 66);
    // This load erases the marked section and applies nothing, so 66 stays, yet it reports
    // success. The stock grid's section survives, and the next Alt+R finds no section.
    Key(a, Qt::Key_R, Qt::AltModifier);
    QCOMPARE(GridColumnWidth(a, 5), 66);
    QVERIFY(ReadBytes(GridWidthsPath()).find("ADVGRID1") == std::string::npos);
    QVERIFY(ReadBytes(GridWidthsPath()).find("ADVGRID6") != std::string::npos);
    Key(a, Qt::Key_R, Qt::AltModifier);
    // The messages are not cleared between the three keys, so all three appear in order.
    QCOMPARE(messages.Texts(),
             (QStringList{"删除配置成功！", "读取配置成功！", "ini文件不存在或当前配置不存在！"}));

    // Alt+P shows the file; it says nothing.
    messages.taken.clear();
    Key(b, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(revealed, QStringList{QString::fromStdString(GridWidthsPath().string())});
    QVERIFY(messages.taken.empty());
    SetRevealFile({});

    // A file that cannot be written.
    std::filesystem::remove_all(home.path() / "bin");
    // A plain file now stands where the bin directory was, so the widths file cannot be written.
    WriteBytes(home.path() / "bin", "");
    Key(a, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(messages.Texts(), QStringList{"设置当前配置失败！"});
    QCOMPARE(messages.taken[0].icon, QMessageBox::Critical);
  }

  void ArrowKeysSkipHiddenCellsAndStayInTheData() {
    ReviewTab tab(ReviewTabKind::Catalogue);
    ReviewGrid* grid = tab.grid();
    tab.model()->Fill(CatalogueRows({"A1", "A2", "A3", "A4"}));
    // As after a search outside edit mode, with the allow date hidden too.
    for (int c : {2, 3}) SetGridColumnWidth(grid, c, 0);
    const auto at = [&](int row, int column) { grid->setCurrentIndex(tab.model()->index(row, column)); };
    const auto where = [&] { return qMakePair(grid->currentIndex().row(), grid->currentIndex().column()); };
    struct Case {
      const char* what;
      int row, column;
      Qt::Key key;
      int toRow, toColumn;
    };
    // Left from column 4 has no shown column before it and stays put. Right from 9 skips 10, and
    // 11 is the last shown column. Up and Down stop at the first and last data rows.
    const QList<Case> cases = {
        {"left past hidden columns turns back", 0, 4, Qt::Key_Left, 0, 4},
        {"left", 0, 6, Qt::Key_Left, 0, 5},
        {"right over a hidden column", 0, 9, Qt::Key_Right, 0, 11},
        {"right at the last shown column", 0, 11, Qt::Key_Right, 0, 11},
        {"left over a hidden column", 0, 11, Qt::Key_Left, 0, 9},
        {"up at the first row", 0, 5, Qt::Key_Up, 0, 5},
        {"down", 0, 5, Qt::Key_Down, 1, 5},
        {"down at the last data row", 3, 5, Qt::Key_Down, 3, 5},
    };
    for (const auto& c : cases) {
      at(c.row, c.column);
      Key(grid, c.key);
      QVERIFY2(where() == qMakePair(c.toRow, c.toColumn), c.what);
    }
    // With modifiers too, and over hidden rows.
    grid->setRowHidden(1, true);
    at(0, 5);
    // Down from row 0 skips the hidden row 1, with or without Shift, and Up comes back over it.
    Key(grid, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(where(), qMakePair(2, 5));
    Key(grid, Qt::Key_Up);
    QCOMPARE(where(), qMakePair(0, 5));
    grid->setRowHidden(1, false);
    grid->setRowHidden(3, true);
    at(2, 5);
    Key(grid, Qt::Key_Down);
    // Row 3 is hidden, so row 2 is the last shown row and Down stays there.
    QCOMPARE(where(), qMakePair(2, 5));
    // Every data column hidden: the cursor stays.
    for (int c = 2; c < 15; ++c) SetGridColumnWidth(grid, c, 0);
    at(0, 4);
    Key(grid, Qt::Key_Right);
    Key(grid, Qt::Key_Left);
    QCOMPARE(where(), qMakePair(0, 4));
  }

  void CtrlCCopiesTheSelectionAsASpreadsheetPastesIt() {
    ReviewTab tab(ReviewTabKind::Sales);
    tab.SetBusinessMode(false);
    const std::vector<std::string> fields = {"saleOrderId", "sourceOrderCode", "pharmacyCode", "pharmacyName",
                                             "orderTime", "orderAmount", "patientMobile", "patientName",
                                             "patientSex", "patientAge"};
    tab.model()->Fill(db::Rows(fields, {{"1", "LS1", "P", "P", "2020-04-01", "9", "138", "张", "2", "0"},
                                        {"2", "LS1", "P", "P", "2020-04-01", "9", "139", "李", "1", "30"}}));
    ReviewGrid* grid = tab.grid();
    // Columns 4 to 14: the pharmacy columns (5, 6) and two zero-width amounts are hidden.
    grid->selectionModel()->select(QItemSelection(tab.model()->index(0, 4), tab.model()->index(1, 14)),
                                   QItemSelectionModel::ClearAndSelect);
    grid->selectionModel()->setCurrentIndex(tab.model()->index(0, 4), QItemSelectionModel::NoUpdate);
    Key(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString("LS1\t2020-04-01\t9\t138\t张\t女\t\nLS1\t2020-04-01\t9\t139\t李\t男\t30"));
  }

  void CtrlFSearchesTheCurrentColumn() {
    ReviewTab tab(ReviewTabKind::Catalogue);
    tab.resize(1000, 400);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    tab.model()->Fill(CatalogueRows({"A1", "B2", "A3", "B4"}));
    ReviewGrid* grid = tab.grid();
    grid->setCurrentIndex(tab.model()->index(0, 4));
    // Ctrl+F opens the search bar for the current column, column 4, the code.
    Key(grid, Qt::Key_F, Qt::ControlModifier);
    GridSearchBar* bar = grid->searchBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->nextButton()->text(), QString("查找下一个"));
    QCOMPARE(bar->previousButton()->text(), QString("查找上一个"));
    QCOMPARE(bar->highlightButton()->text(), QString("匹配高亮"));
    QCOMPARE(bar->nextButton()->toolTip(), QString("查找\"当前列\"下一个"));
    QCOMPARE(bar->previousButton()->toolTip(), QString("查找\"当前列\"上一个"));
    QCOMPARE(bar->closeButton()->toolTip(), QString("关闭"));
    // The footer sits above the bar, under the rows.
    QVERIFY(grid->footer()->geometry().bottom() < bar->geometry().top());
    QVERIFY(grid->viewport()->geometry().bottom() < grid->footer()->geometry().top());

    // Typing "b" moves to the first match, B2 in row 1, so the match ignores case. Next moves on
    // to B4 in row 3, and Previous goes back.
    QTest::keyClicks(bar->edit(), "b");
    QCOMPARE(grid->currentIndex().row(), 1);
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    QCOMPARE(grid->currentIndex().row(), 3);
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    QCOMPARE(grid->currentIndex().row(), 1);
    // Only the current column: the names hold "名B2" too, but column 4 is searched.
    QCOMPARE(grid->currentIndex().column(), 4);
    QTest::mouseClick(bar->highlightButton(), Qt::LeftButton);
    // Highlighting marks only matching cells in the column: B4 is marked and A3 is not. Escape
    // closes the bar and clears the marks.
    QVERIFY(grid->IsHighlighted(tab.model()->index(3, 4)));
    QVERIFY(!grid->IsHighlighted(tab.model()->index(2, 4)));
    Key(bar->edit(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(!grid->IsHighlighted(tab.model()->index(3, 4)));
  }

  void AHeaderClickSortsAndTheCursorKeepsItsRow() {
    ReviewTab tab(ReviewTabKind::Catalogue);
    tab.resize(1000, 400);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    ReviewModel* model = tab.model();
    // The tester checks the model's signals and indexes through the fills and sorts below, failing
    // the test on any breach.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->Fill(CatalogueRows({"C10", "A2", "C9", "B1"}));
    ReviewGrid* grid = tab.grid();
    grid->setCurrentIndex(model->index(2, 5));  // C9's name
    QHeaderView* header = grid->horizontalHeader();
    const QPoint codeTitle(header->sectionViewportPosition(4) + header->sectionSize(4) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, codeTitle);
    QCOMPARE(header->sortIndicatorSection(), 4);
    QStringList codes;
    for (int r = 0; r < 4; ++r) codes << model->ShownText(r, 4);
    // Codes sort as text, so "C10" comes before "C9". The cursor follows C9 to its new row, and
    // the number column still reads 1 in the first row.
    QCOMPARE(codes, (QStringList{"A2", "B1", "C10", "C9"}));
    QCOMPARE(model->ShownText(grid->currentIndex().row(), 4), QString("C9"));
    QCOMPARE(model->ShownText(0, kReviewNumberColumn), QString("1"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, codeTitle);
    codes.clear();
    for (int r = 0; r < 4; ++r) codes << model->ShownText(r, 4);
    // A second click on the same title sorts in descending order.
    QCOMPARE(codes, (QStringList{"C9", "C10", "B1", "A2"}));
    // Numbers sort by value.
    model->Fill(db::Rows({"medicineId", "medicineCode"}, {{"10", "x"}, {"9", "y"}, {"100", "z"}}));
    SetGridColumnWidth(grid, 0, 30);
    model->sort(0, Qt::AscendingOrder);
    // Column 0 is given a width so its ids are shown. The ids sort by value, 9, 10, 100, not as
    // the text order 10, 100, 9.
    QCOMPARE(model->ShownText(0, 0) + model->ShownText(1, 0) + model->ShownText(2, 0), QString("910100"));
    // A new search's rows come in their own order, without an indicator.
    QCOMPARE(header->sortIndicatorSection(), -1);
  }

  void TheClickGuardBringsTheCursorBack() {
    QStandardItemModel model(3, 6);
    QTableView view;
    view.setModel(&model);
    view.setColumnHidden(2, true);
    view.setCurrentIndex(QModelIndex());
    GridClickGuard(&view);
    // With no current index, the guard sets row 0, column 3. A valid current index is left as it
    // stands.
    QCOMPARE(view.currentIndex(), model.index(0, 3));
    view.setCurrentIndex(model.index(2, 5));
    GridClickGuard(&view);
    QCOMPARE(view.currentIndex(), model.index(2, 5));
  }
};

}  // namespace tavelo::app

QTEST_MAIN(tavelo::app::ReviewGridTest)
#include "review_grid_qtest.moc"
