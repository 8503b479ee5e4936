// Pictures of the review tabs on a configured program home (the demo's),
// taken of the program's own main window after its start-up sequence, so
// the tabs, their captions and the mode are the program's doing: each tab
// the mode shows is searched with the demo's data and saved as a PNG. The
// catalogue shows its edit mode with the allow boxes (two goods withheld
// on the way, in the demo's database); the sales tab the documents of the
// upload day as blocks; every grid its footer.
//
// usage: review-shots --home DIR --out DIR [--day YYYY-MM-DD]
//        (run under Xvfb, or with QT_QPA_PLATFORM=offscreen)
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTabBar>
#include <QTimer>

#include <cstdio>

#include "app/MainWindow.h"
#include "app/Translations.h"
#include "app/review/GridHelpers.h"
#include "app/review/ReviewTabs.h"
#include "engine/ReviewColumns.h"
#include "util/Paths.h"

using namespace tavelo;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: review-shots --home DIR --out DIR [--day YYYY-MM-DD]\n");
  return 2;
}

bool WaitForSearch(app::ReviewTab* tab) {
  QSignalSpy finished(tab, &app::ReviewTab::searchFinished);
  tab->Search();
  return !finished.isEmpty() || finished.wait(60000);
}

// Lets the grid lay itself out and paint before the picture.
void Settle() {
  for (int i = 0; i < 5; ++i) {
    QApplication::processEvents();
    QTimer t;
    t.setSingleShot(true);
    QEventLoop loop;
    QObject::connect(&t, &QTimer::timeout, &loop, &QEventLoop::quit);
    t.start(40);
    loop.exec();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QString home, out, day = QDate::currentDate().toString("yyyy-MM-dd");
  const QStringList args = application.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--home") home = args[i + 1];
    else if (args[i] == "--out") out = args[i + 1];
    else if (args[i] == "--day") day = args[i + 1];
    else return Usage();
  }
  if (home.isEmpty() || out.isEmpty()) return Usage();
  SetProgramHome(home.toStdString());
  QDir().mkpath(out);
  // Messages (the row limit) go to the terminal, not on the picture.
  app::SetGridMessageSink([](QWidget*, const app::GridMessage& m) {
    std::fprintf(stderr, "review-shots: %s\n", m.text.toUtf8().constData());
  });

  // The window as the program makes it, up to its start-up sequence.
  app::LoadQtTranslations(application);
  app::TFrmMain_tavelopushdata window;
  {
    // Queued to this thread after the window's own handler of the same signal.
    QEventLoop loop;
    QObject::connect(window.engine()->worker(), &app::EngineWorker::loaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, [&loop] { loop.exit(1); });
    window.Start();
    if (loop.exec() != 0) {
      std::fprintf(stderr, "review-shots: the start-up sequence did not end\n");
      return 1;
    }
  }
  window.showNormal();
  window.resize(1280, 720);
  auto* pages = window.findChild<QTabWidget*>("RzPageControl1");

  struct Shot {
    app::ReviewTabKind kind;
    const char* file;
    bool edit;
  };
  const std::vector<Shot> shots = {
      {app::ReviewTabKind::Catalogue, "review-catalogue.png", false},
      {app::ReviewTabKind::Catalogue, "review-catalogue-edit.png", true},
      {app::ReviewTabKind::StockIn, "review-stock-in.png", false},
      {app::ReviewTabKind::Sales, "review-sales.png", false},
      {app::ReviewTabKind::SaleReturns, "review-sale-returns.png", false},
      {app::ReviewTabKind::StockOut, "review-stock-out.png", false},
      {app::ReviewTabKind::Stock, "review-stock.png", false},
      {app::ReviewTabKind::Pharmacies, "review-pharmacies.png", false},
  };
  int failed = 0;
  for (const auto& shot : shots) {
    app::ReviewTab* tab = window.reviewTab(shot.kind);
    if (!pages->isTabVisible(pages->indexOf(tab))) {
      std::printf("%s: not in this mode\n", shot.file);
      continue;
    }
    pages->setCurrentWidget(tab);
    if (auto* edit = tab->findChild<QCheckBox*>("ckb_edit")) {
      edit->setChecked(shot.edit);
      // The edit mode with every good, ticked or not.
      tab->findChild<QCheckBox*>("ckb_select")->setChecked(!shot.edit);
    }
    if (auto* picker = tab->findChild<app::UploadDateEdit*>())
      picker->setDate(QDate::fromString(day, "yyyy-MM-dd"));
    if (!WaitForSearch(tab)) {
      std::fprintf(stderr, "review-shots: the search of %s did not end\n", shot.file);
      ++failed;
    }
    if (shot.edit && tab->model()->dataRows() > 8) {
      // A few goods withheld, as the user does it: their boxes off.
      QSignalSpy saved(tab, &app::ReviewTab::savesFinished);
      for (int row : {3, 8}) {
        tab->model()->setData(tab->model()->index(row, kReviewCheckColumn), Qt::Unchecked, Qt::CheckStateRole);
        if (tab->pendingSaves() > 0 && !saved.wait(60000)) ++failed;
      }
      tab->grid()->MoveToFirstDataCell();
    }
    tab->grid()->setFocus();
    Settle();
    const QString path = QDir(out).filePath(shot.file);
    if (!window.grab().save(path)) {
      std::fprintf(stderr, "review-shots: cannot write %s\n", path.toUtf8().constData());
      ++failed;
    } else {
      std::printf("%s: %d rows\n", path.toUtf8().constData(), tab->model()->dataRows());
    }
  }
  QSignalSpy ended(&window, &app::TFrmMain_tavelopushdata::ended);
  window.N3Click();
  if (ended.isEmpty()) ended.wait(30000);
  return failed ? 1 : 0;
}
