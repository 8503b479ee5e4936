// The stock history and document grids read their searches in pages as they
// scroll: every row once and in order across pages whose ends fall inside
// one upload time, a bounded number of pages in hand, sorting by the
// database, the footer's count from the count query, and Ctrl+C and Ctrl+F
// over rows that are not in hand.
#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/ReviewTestSupport.h"

namespace tavelo::app {

using tavelo::testing::Column;
using tavelo::testing::MariaDb;
using tavelo::testing::ColumnTitled;
using tavelo::testing::ReviewDatabase;
using tavelo::testing::SearchAndWait;

namespace {

// Five upload times, each shared by many rows, so that pages end inside one.
const char* const kTimes[] = {"2020-05-03 08:00:00", "2020-05-01 10:00:00", "2020-05-02 12:30:00",
                              "2020-05-01 10:00:00", "2020-05-03 08:00:00"};

std::unique_ptr<ReviewDatabase>& Db() {
  static std::unique_ptr<ReviewDatabase> db;
  return db;
}

// Waits for a model call that answers through a done callback.
template <class Call>
bool Wait(Call call) {
  bool done = false, ok = false;
  call([&](bool result) {
    done = true;
    ok = result;
  });
  if (!QTest::qWaitFor([&] { return done; }, 20000)) qFatal("no answer from the model");
  return ok;
}

void FetchAll(ReviewModel* model) {
  // A page that never moves on (a key that keeps its own row) ends here, not in a hang.
  for (int pages = 0; model->moreToFetch(); ++pages) {
    if (pages > 200) qFatal("the pages do not end: %d rows reached", model->dataRows());
    if (!Wait([&](auto done) { model->FetchMore(done); })) break;
  }
}

// One column of every row reached, page by page (pages not in hand read again).
QStringList Cells(ReviewModel* model, int column) {
  QStringList out;
  for (int page = 0; page < model->pageCount(); ++page) {
    if (!Wait([&](auto done) { model->LoadPage(page, done); })) qFatal("page %d not read", page);
    for (int row = model->PageFirstRow(page); row < model->PageFirstRow(page) + model->PageRows(page); ++row)
      out << model->ShownText(row, column);
  }
  return out;
}

QStringList Ids(const std::string& sql) {
  QStringList out;
  const db::Rows rows = Db()->database.Query(sql);
  for (std::size_t i = 0; i < rows.size(); ++i) out << QString::fromStdString(rows.row(i).at(0));
  return out;
}

}  // namespace

class ReviewPaging : public QObject {
  Q_OBJECT

  std::unique_ptr<ReviewTab> MakeTab(ReviewTabKind kind, std::size_t pageRows, int cachedPages) {
    auto tab = std::make_unique<ReviewTab>(kind);
    tab->SetErp(Db()->erp, {});
    tab->SetPageRows(pageRows);
    tab->model()->SetCachedPages(cachedPages);
    tab->findChild<UploadDateEdit*>()->setDate(QDate(2020, 5, 1));
    tab->resize(1100, 400);
    return tab;
  }

 private slots:
  void initTestCase() {
    Db() = std::make_unique<ReviewDatabase>("t_review_paging");
    ReviewDatabase& db = *Db();
    // 55 more stock figures (quantities 1000 to 1054) and 40 more sale lines
    // in documents of one to four lines, on the five times.
    for (int i = 0; i < 55; ++i)
      db.database.Execute(std::string("insert into taveloStock(medicineCode, stockQuantity, uploadFlag, uploadTime, "
                                      "uploadNote) values ('G00") + (i % 2 ? "1" : "2") + "', " +
                          std::to_string(1000 + i) + ", 1, '" + kTimes[i % 5] + "', '')");
    int line = 0;
    for (int doc = 0; line < 40; ++doc)
      for (int k = 0; k <= doc % 4 && line < 40; ++k, ++line)
        db.database.Execute("insert into taveloSaleOrder(saleOrderFlag, sourceOrderCode, orderTime, itemNo, "
                            "medicineCode, medicineName, unitName, uploadFlag, uploadTime, uploadNote) values (1, 'P" +
                            std::to_string(100 + doc) + "', '2020-05-01', " + std::to_string(k + 1) +
                            ", 'G001', '阿莫西林胶囊', '盒', 1, '" + kTimes[doc % 5] + "', '')");
  }

  void PagesComeInOrderWithNoRowMissedOrRepeated_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("pageRows");
    QTest::addColumn<int>("cachedPages");
    for (const int rows : {1, 4, 7, 1000})
      for (const int cached : {3, 16}) {
        QTest::addRow("stock, pages of %d, %d in hand", rows, cached) << int(ReviewTabKind::Stock) << rows << cached;
        QTest::addRow("sales, pages of %d, %d in hand", rows, cached) << int(ReviewTabKind::Sales) << rows << cached;
      }
  }

  void PagesComeInOrderWithNoRowMissedOrRepeated() {
    QFETCH(int, kind);
    QFETCH(int, pageRows);
    QFETCH(int, cachedPages);
    auto tab = MakeTab(ReviewTabKind(kind), static_cast<std::size_t>(pageRows), cachedPages);
    QAbstractItemModelTester tester(tab->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(SearchAndWait(*tab));
    ReviewModel* model = tab->model();
    // The newest first; within one time the stock's newest id first, a
    // document's lines in the order they were logged.
    const bool stock = ReviewTabKind(kind) == ReviewTabKind::Stock;
    const QStringList expected =
        stock ? Ids("select a.stockId from taveloStock a join taveloMedicine b on b.medicineCode = a.medicineCode "
                    "where a.uploadTime >= '2020-05-01' order by a.uploadTime desc, a.stockId desc")
              : Ids("select saleOrderId from taveloSaleOrder where uploadTime >= '2020-05-01' "
                    "order by uploadTime desc, saleOrderId asc");
    QCOMPARE(expected.size(), stock ? 57 : 43);
    if (pageRows < expected.size()) {
      QVERIFY(model->moreToFetch());
      QVERIFY(model->dataRows() < expected.size());
    }
    FetchAll(model);
    QCOMPARE(model->dataRows(), expected.size());
    QVERIFY(model->cachedPages() <= cachedPages);
    QCOMPARE(Cells(model, kReviewIdColumn), expected);
    QVERIFY(model->cachedPages() <= cachedPages);
    QCOMPARE(Cells(model, kReviewNumberColumn).last(), QString::number(expected.size()));
  }

  void TheFooterCountsTheWholeResult() {
    auto tab = MakeTab(ReviewTabKind::Stock, 4, 16);
    ReviewModel* model = tab->model();
    QSignalSpy counted(model, &ReviewModel::totalChanged);
    QVERIFY(SearchAndWait(*tab));
    QCOMPARE(model->dataRows(), 4);
    const int column = ReviewFooterCountColumn(model->tab());
    QTRY_COMPARE_WITH_TIMEOUT(model->totalRows(), qint64(57), 20000);
    QCOMPARE(tab->grid()->footer()->Text(column), QString("57"));
    QCOMPARE(model->dataRows(), 4);
    // A narrower search counts its own rows.
    tab->findChild<QLineEdit*>("edt_medicineName6")->setText("no such medicine");
    QVERIFY(SearchAndWait(*tab));
    QCOMPARE(tab->grid()->footer()->Text(column), QString("0"));
    QCOMPARE(model->dataRows(), 0);
    QCOMPARE(model->rowCount(), 1);
  }

  void AnotherDatabaseReadsNoMorePagesOfTheRowsShown() {
    auto tab = MakeTab(ReviewTabKind::Stock, 4, 16);
    ReviewModel* model = tab->model();
    QVERIFY(SearchAndWait(*tab));
    const QStringList first = Cells(model, kReviewIdColumn);
    QVERIFY(model->canFetchMore({}));
    TTaveloErp other = Db()->erp;
    other.dbName = "t_review_paging_elsewhere";
    tab->SetErp(other, {});
    // The rows in hand stay; nothing more is read for them from the new place.
    QVERIFY(!model->canFetchMore({}));
    QVERIFY(!Wait([&](auto done) { model->FetchMore(done); }));
    QCOMPARE(model->dataRows(), 4);
    QCOMPARE(Cells(model, kReviewIdColumn), first);
  }

  void SortingAsksTheDatabase() {
    auto tab = MakeTab(ReviewTabKind::Stock, 4, 16);
    tab->show();
    QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
    ReviewModel* model = tab->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(SearchAndWait(*tab));
    const int quantity = ColumnTitled(*tab, "库存数量");
    QVERIFY(!Cells(model, quantity).contains("1000.0000"));  // the first page holds the newest only
    QHeaderView* header = tab->grid()->horizontalHeader();
    const QPoint title(header->sectionViewportPosition(quantity) + header->sectionSize(quantity) / 2,
                       header->height() / 2);
    struct Step {
      const char* what;
      std::function<void()> act;
      QStringList first;  // the first rows after it
    };
    const Step steps[] = {
        // Numbers by value, the smallest of the whole result first.
        {"up", [&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title); },
         {"2.5000", "5.0000", "1000.0000", "1001.0000"}},
        {"down", [&] { QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title); },
         {"1054.0000", "1053.0000", "1052.0000", "1051.0000"}},
        // The row numbers turned round: the oldest first (ties by id).
        {"row numbers down", [&] { model->sort(kReviewNumberColumn, Qt::DescendingOrder); }, {}},
    };
    QLabel* busy = tab->findChild<QLabel*>("lbl_searching");
    for (const Step& s : steps) {
      QSignalSpy reset(model, &QAbstractItemModel::modelReset);
      s.act();
      // The database sorts: the busy text shows until the first page is here.
      QVERIFY2(model->sorting(), s.what);
      QVERIFY(busy->isVisible());
      QVERIFY2(reset.wait(20000), s.what);
      QVERIFY(!model->sorting());
      QVERIFY(!busy->isVisible());
      FetchAll(model);
      const QStringList cells = Cells(model, quantity);
      QCOMPARE(cells.size(), 57);
      if (!s.first.isEmpty()) {
        QCOMPARE(cells.mid(0, 4), s.first);
        QCOMPARE(header->sortIndicatorSection(), quantity);
        QStringList sorted = cells;
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
          return a.toDouble() < b.toDouble();
        });
        if (QString(s.what) == "down") std::reverse(sorted.begin(), sorted.end());
        QCOMPARE(cells, sorted);
      } else {
        QCOMPARE(Cells(model, kReviewIdColumn),
                 Ids("select a.stockId from taveloStock a join taveloMedicine b on b.medicineCode = a.medicineCode "
                     "where a.uploadTime >= '2020-05-01' order by a.uploadTime asc, a.stockId asc"));
      }
    }
    // A new search comes in its own order, without an indicator.
    QVERIFY(SearchAndWait(*tab));
    QCOMPARE(header->sortIndicatorSection(), -1);

    // A sort asked while a search is read (another session holds the log)
    // is not run: the search ends and shows its own order.
    db::OdbcDatabase locker;
    locker.Open(MariaDb::Server().ConnectionText(Db()->name()));
    locker.Execute("LOCK TABLES taveloStock WRITE");
    QSignalSpy finished(tab.get(), &ReviewTab::searchFinished);
    tab->Search();
    QVERIFY(tab->searching());
    model->sort(quantity, Qt::AscendingOrder);
    QTest::qWait(200);
    locker.Execute("UNLOCK TABLES");
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(Cells(model, quantity).mid(0, 2), (QStringList{"1054.0000", "1050.0000"}));
  }

  // The tabs stay hidden: a grid on screen reads the pages it draws, and with
  // pages of four rows those are more than three.
  void CopyReadsRowsNotInHand() {
    auto tab = MakeTab(ReviewTabKind::Stock, 4, 3);
    ReviewModel* model = tab->model();
    QVERIFY(SearchAndWait(*tab));
    FetchAll(model);
    const int quantity = ColumnTitled(*tab, "库存数量");
    const QStringList cells = Cells(model, quantity);
    QCOMPARE(cells.size(), 57);
    ReviewGrid* grid = tab->grid();
    const auto select = [&](int top, int bottom) {
      grid->selectionModel()->select(QItemSelection(model->index(top, quantity), model->index(bottom, quantity)),
                                     QItemSelectionModel::ClearAndSelect);
    };
    struct Case {
      const char* what;
      int top, bottom;
    };
    for (const Case& c : {Case{"every row", 0, 56}, Case{"across three pages", 6, 13}, Case{"the first page", 0, 2}}) {
      QGuiApplication::clipboard()->setText("before");
      select(c.top, c.bottom);
      // The first page stays in hand; the others were dropped reading the rest.
      const bool inHand = c.bottom < 4;
      QSignalSpy copied(grid, &ReviewGrid::copied);
      QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
      QCOMPARE(grid->copyProgress() != nullptr, !inHand);
      if (copied.isEmpty()) QVERIFY2(copied.wait(20000), c.what);
      QCOMPARE(copied.first().at(0).toBool(), true);
      QCOMPARE(QGuiApplication::clipboard()->text(), cells.mid(c.top, c.bottom - c.top + 1).join('\n'));
      QVERIFY(model->cachedPages() <= 3);
    }
    // Cancelled: the clipboard keeps what it held.
    QGuiApplication::clipboard()->setText("before");
    select(0, 56);
    QSignalSpy copied(grid, &ReviewGrid::copied);
    grid->Copy();
    QVERIFY(grid->copyProgress());
    grid->copyProgress()->cancel();
    if (copied.isEmpty()) QVERIFY(copied.wait(20000));
    QCOMPARE(copied.first().at(0).toBool(), false);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
  }

  void FindStepsThroughRowsNotInHandOrNotReached() {
    auto tab = MakeTab(ReviewTabKind::Stock, 4, 3);
    ReviewModel* model = tab->model();
    QVERIFY(SearchAndWait(*tab));
    ReviewGrid* grid = tab->grid();
    const int quantity = ColumnTitled(*tab, "库存数量");
    // Where each quantity sits, read from a second tab that reaches all.
    auto all = MakeTab(ReviewTabKind::Stock, 1000, 16);
    QVERIFY(SearchAndWait(*all));
    const QStringList cells = Column(*all, quantity);
    QCOMPARE(cells.size(), 57);
    // The deepest of the figures 1000 to 1054 (their texts hold no other), and one on the first page
    // ("near" is a macro on Windows).
    int last = 56;
    while (!cells[last].startsWith("10")) --last;
    const int lastOfFirst = 3;
    const QString deep = cells[last], nearby = cells[lastOfFirst];
    QVERIFY(last > 40);
    QCOMPARE(cells.filter(deep).size(), 1);
    QCOMPARE(cells.filter(nearby).size(), 1);

    grid->setCurrentIndex(model->index(0, quantity));
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    struct Step {
      const char* what;
      QString text;
      bool forward;
      bool found;
      int row;  // where the cursor is after it
    };
    const Step steps[] = {
        {"beyond the rows reached", deep, true, true, last},
        {"back into pages dropped", nearby, false, true, lastOfFirst},
        {"nowhere", "no such text", true, false, lastOfFirst},
    };
    for (const Step& s : steps) {
      QSignalSpy finished(grid, &ReviewGrid::findFinished);
      const bool now = grid->Find(s.text, s.forward, false);
      QVERIFY2(!now, s.what);  // not among the rows in hand
      QVERIFY(!grid->searchBar()->statusLabel()->isHidden());
      if (finished.isEmpty()) QVERIFY2(finished.wait(20000), s.what);
      QCOMPARE(finished.first().at(0).toBool(), s.found);
      QCOMPARE(grid->currentIndex().row(), s.row);
      QCOMPARE(grid->currentIndex().column(), quantity);
      QVERIFY(grid->searchBar()->statusLabel()->isHidden());
      QVERIFY(model->cachedPages() <= 3);
    }
    QCOMPARE(model->dataRows(), 57);
  }

  void cleanupTestCase() { Db().reset(); }
};

}  // namespace tavelo::app

QTEST_MAIN(tavelo::app::ReviewPaging)
#include "review_paging_qtest.moc"
