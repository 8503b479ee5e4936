// How fast a review grid filled at once shows a search's rows: from the
// moment the query's rows are in hand (on the tab's connection thread) to the
// first frame the grid paints with them, for 5,000 and 100,000 goods of the
// current stock (当前库存) replacing as many (the second search of a tab); and
// the longest the window's event loop stood still meanwhile (a 1 ms
// heartbeat). The grids that read pages as they scroll (stock history,
// documents) are measured by the review benchmark (review_grid_bench).
// A plain program on the offscreen platform; prints its figures.
//
// usage: grid_fill_bench [ROWS...]     (default 5000 100000)
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/review/ReviewTabs.h"
#include "engine/ReviewColumns.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers every query with N goods of the current stock made on the spot,
// and notes when they were ready.
class GeneratedStock final : public tavelo::db::Database {
 public:
  GeneratedStock(std::size_t rows, std::atomic<long long>* readyAt) : rows_(rows), readyAt_(readyAt) {}
  void Open(const std::string&) override { open_ = true; }
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  tavelo::db::Rows Query(const std::string&) override {
    std::vector<std::string> fields;
    for (const auto& c : tavelo::ReviewColumns(tavelo::ReviewTab::Stock))
      if (!c.field.empty()) fields.push_back(c.field);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(rows_);
    for (std::size_t i = 0; i < rows_; ++i) {
      std::vector<std::string> row;
      row.reserve(fields.size());
      for (const auto& f : fields) {
        if (f == "stockId") row.push_back(std::to_string(i + 1));
        else if (f == "medicineCode") row.push_back("YP" + std::to_string(100000 + i));
        else if (f == "medicineName") row.push_back("阿莫西林胶囊" + std::to_string(i % 300));
        else if (f == "stockQuantity") row.push_back(std::to_string(i % 977) + ".5000");
        else if (f == "uploadTime") row.push_back("2020-05-01 10:00:00");
        else row.push_back(f.substr(0, 6) + std::to_string(i % 97));
      }
      rows.push_back(std::move(row));
    }
    tavelo::db::Rows result(fields, std::move(rows));
    readyAt_->store(Clock::now().time_since_epoch().count());
    return result;
  }
  long long Execute(const std::string&) override { return 0; }
  void BeginTransaction() override {}
  void Commit() override {}
  void Rollback() override {}
  bool InTransaction() const override { return false; }

 private:
  std::size_t rows_;
  std::atomic<long long>* readyAt_;
  bool open_ = false;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Notes the first paint of the grid after the rows arrived; the frame is
// done when the loop comes back after it.
class FirstFrame : public QObject {
 public:
  explicit FirstFrame(QWidget* viewport) { viewport->installEventFilter(this); }
  bool armed = false;
  Clock::time_point painted{};
  bool done = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (armed && !done && event->type() == QEvent::Paint) {
      armed = false;
      QTimer::singleShot(0, this, [this] {
        painted = Clock::now();
        done = true;
      });
    }
    return false;
  }
};

struct Figures {
  double fillToFrameMs = 0;
  double largestStallMs = 0;
  double scrollToEndMs = 0;
};

Figures Run(std::size_t rows) {
  std::atomic<long long> readyAt{0};
  tavelo::app::ReviewTab tab(tavelo::app::ReviewTabKind::Stock);
  tab.SetDatabaseFactory([rows, &readyAt] { return std::make_unique<GeneratedStock>(rows, &readyAt); });
  tab.findChild<QCheckBox*>("ckb_stockUploadFlag")->setChecked(true);
  tavelo::TTaveloErp erp = tavelo::GetErpKind(3);
  erp.dbIp = "generated";
  tab.SetErp(erp, {});
  tab.resize(1280, 760);
  tab.show();
  QApplication::processEvents();

  auto* viewport = tab.grid()->viewport();
  // The grid already holds as many rows: the refill also lets the old ones go.
  {
    QSignalSpy first(&tab, &tavelo::app::ReviewTab::searchFinished);
    tab.Search();
    first.wait(600000);
  }
  readyAt.store(0);
  FirstFrame frame(viewport);
  // The heartbeat: the longest gap between its beats once the rows are ready.
  Clock::time_point last = Clock::now();
  double stall = 0;
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    if (readyAt.load() != 0) stall = std::max(stall, Ms(now - std::max(last, Clock::time_point(Clock::duration(readyAt.load())))));
    last = now;
  });
  heartbeat.start(1);
  QObject::connect(&tab, &tavelo::app::ReviewTab::searchFinished, [&] { frame.armed = true; });
  tab.Search();
  while (!frame.done) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // A few more beats so a stall right after the frame counts too.
  QElapsedTimer tail;
  tail.start();
  while (tail.elapsed() < 50) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  heartbeat.stop();

  Figures f;
  f.fillToFrameMs = Ms(frame.painted - Clock::time_point(Clock::duration(readyAt.load())));
  f.largestStallMs = stall;
  if (tab.model()->dataRows() != static_cast<int>(rows)) {
    std::fprintf(stderr, "grid_fill_bench: %d rows shown, %zu expected\n", tab.model()->dataRows(), rows);
    std::exit(1);
  }
  // Scrolling to the last row and painting it.
  const auto before = Clock::now();
  tab.grid()->verticalScrollBar()->setValue(tab.grid()->verticalScrollBar()->maximum());
  viewport->repaint();
  f.scrollToEndMs = Ms(Clock::now() - before);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atoll(argv[i])));
  if (sizes.empty()) sizes = {5000, 100000};
  Run(1000);  // warm-up: fonts, styles, first allocations
  std::printf("%10s  %22s  %26s  %20s\n", "rows", "rows to first frame ms", "largest event-loop stall ms",
              "scroll to end ms");
  for (std::size_t n : sizes) {
    const Figures f = Run(n);
    std::printf("%10zu  %22.1f  %26.1f  %20.1f\n", n, f.fillToFrameMs, f.largestStallMs, f.scrollToEndMs);
  }
  return 0;
}
