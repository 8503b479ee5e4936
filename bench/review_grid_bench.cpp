// review_grid_bench: one review search in the desktop program's grid (the
// real tab, model and view on the offscreen platform), over the database of
// scripts/review-bench.sh:
//   first: seconds from the search button to the first screen painted (the
//          first page in the grid, at least 40 rows or all there are);
//   count: seconds until the footer shows the count query's total;
//   sort:  with --sort, seconds from a click on a column title (the stock
//          quantity, the sales' medicine name) to the first page in that order;
//   end:   with --scroll, seconds to drag the scroll bar to the end again and
//          again until the last row is reached (each drag reads one page);
//   rss:   the program's peak memory (max RSS) at the end.
// Prints one line: "first S count S sort S end S rows N total N pages N cached N rss KB footer N".
//
// usage: review_grid_bench --dsn NAME --database DB --tab stock|sales --date yyyy-MM-dd [--scroll]
//                          [--sort] [--shot FILE]   (a picture of the tab once the count is in the footer)
// The ODBC data source comes from ODBCSYSINI / ODBCINI.
#include <sys/resource.h>

#include <QApplication>
#include <QPixmap>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/review/ReviewTabs.h"
#include "store/UnitTaveloPlatform.h"

namespace {

using tavelo::app::ReviewModel;
using tavelo::app::ReviewTab;
using tavelo::app::ReviewTabKind;

// Turns the window's loop until the condition holds; false after the timeout.
template <class Cond>
bool Until(Cond cond, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string dsn, database, tabName = "stock", date, shot;
  bool scroll = false, sort = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--dsn") dsn = value();
    else if (arg == "--database") database = value();
    else if (arg == "--tab") tabName = value();
    else if (arg == "--date") date = value();
    else if (arg == "--scroll") scroll = true;
    else if (arg == "--sort") sort = true;
    else if (arg == "--shot") shot = value();
    else {
      std::fprintf(stderr, "review_grid_bench: unknown argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (dsn.empty() || database.empty() || date.empty() || (tabName != "stock" && tabName != "sales")) {
    std::fprintf(stderr, "usage: review_grid_bench --dsn NAME --database DB --tab stock|sales --date D [--scroll]\n");
    return 2;
  }
  tavelo::TTaveloErp erp = tavelo::GetErpKind(3);
  erp.dbLoginType = "1";
  erp.dbIp = dsn;
  erp.dbName = database;

  ReviewTab tab(tabName == "stock" ? ReviewTabKind::Stock : ReviewTabKind::Sales);
  tab.SetErp(erp, {});
  tab.findChild<tavelo::app::UploadDateEdit*>()->setDate(QDate::fromString(QString::fromStdString(date), "yyyy-MM-dd"));
  tab.resize(1280, 800);
  tab.show();
  QCoreApplication::processEvents();
  ReviewModel* model = tab.model();
  auto* grid = tab.grid();

  int finished = -1;  // 1 filled, 0 failed
  QObject::connect(&tab, &ReviewTab::searchFinished, [&finished](bool filled) { finished = filled ? 1 : 0; });
  QElapsedTimer clock;
  clock.start();
  tab.Search();
  if (!Until([&] { return finished >= 0; }, 600000) || finished != 1) {
    std::fprintf(stderr, "review_grid_bench: the search failed\n");
    return 1;
  }
  grid->viewport()->repaint();
  const double first = clock.nsecsElapsed() / 1e9;
  if (model->dataRows() < 40 && model->moreToFetch()) {
    std::fprintf(stderr, "review_grid_bench: the first screen holds %d rows\n", model->dataRows());
    return 1;
  }
  Until([&] { return model->totalRows() >= 0; }, 600000);
  const double count = clock.nsecsElapsed() / 1e9;
  if (!shot.empty()) {
    grid->setFocus();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!tab.grab().save(QString::fromStdString(shot))) std::fprintf(stderr, "review_grid_bench: cannot write %s\n", shot.c_str());
  }

  double sorted = 0;
  if (sort) {
    const int column = tavelo::ReviewColumnTitled(model->tab(), tabName == "stock" ? "库存数量" : "药品商品名");
    bool reset = false;
    const auto c = QObject::connect(model, &QAbstractItemModel::modelReset, [&reset] { reset = true; });
    QElapsedTimer t;
    t.start();
    grid->sortByColumn(column, Qt::AscendingOrder);
    if (!Until([&] { return reset; }, 600000)) {
      std::fprintf(stderr, "review_grid_bench: the sorted page did not come\n");
      return 1;
    }
    grid->viewport()->repaint();
    sorted = t.nsecsElapsed() / 1e9;
    QObject::disconnect(c);
  }
  double end = 0;
  if (scroll) {
    QElapsedTimer t;
    t.start();
    QScrollBar* bar = grid->verticalScrollBar();
    // The user drags the bar to its end; the grid reads the next page; again.
    while (model->moreToFetch()) {
      const int before = model->dataRows();
      if (bar->value() == bar->maximum()) bar->setValue(std::max(0, bar->maximum() - 1));
      bar->setValue(bar->maximum());
      if (!Until([&] { return model->dataRows() != before || !model->moreToFetch(); }, 600000)) {
        std::fprintf(stderr, "review_grid_bench: no page after row %d\n", before);
        return 1;
      }
      QCoreApplication::processEvents();
    }
    grid->viewport()->repaint();
    end = t.nsecsElapsed() / 1e9;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("first %.3f count %.3f sort %.3f end %.2f rows %d total %lld pages %d cached %d rss %ld footer %s\n",
              first, count, sorted, end, model->dataRows(), static_cast<long long>(model->totalRows()), model->pageCount(),
              model->cachedPages(), usage.ru_maxrss,
              grid->footer()->Text(tavelo::ReviewFooterCountColumn(model->tab())).toUtf8().constData());
  return 0;
}
