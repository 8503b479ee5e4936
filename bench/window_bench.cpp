// window_bench: how long the desktop window's thread waits while the engine
// pushes a backlog and while the settings window prepares a database.
//
// A 10 ms timer on the window's thread records how late each of its events
// comes; the largest delay is the longest the window could not answer
// (target: under 50 ms). Two cases over generated nfky ERP databases of N
// sales of three lines (an allowed catalogue of 2,000 goods):
//   push:    the main window with the engine on its thread; F2's immediate
//            upload; measured from the request to the end of the cycle, which
//            must mark every sale;
//   prepare: the settings window on a database without log tables; its
//            "创建并下一步" step, measured from the click to the next page.
//
// usage: window_bench --sim URL --dsn NAME --db-user USER [--sales 10000] [--work DIR]
// The login's password comes from TAVELO_DB_PASSWORD; the ODBC data source
// from ODBCSYSINI / ODBCINI. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/settings/ConfigWizard.h"
#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "engine/Preparation.h"
#include "store/Connection.h"
#include "util/Paths.h"

namespace tavelo::bench {

namespace fs = std::filesystem;

namespace {

// Settings gathered by Main. goods is not read from the command line, so the catalogue is always
// the default size. dbPassword is filled only from the environment.
struct Options {
  std::string simUrl;
  std::string dsn;
  std::string dbUser;
  std::string dbPassword;
  // Parsed with atoi, so a non-numeric value becomes 0, and Main then rejects it with the usage
  // text.
  int sales = 10000;
  int goods = 2000;
  // Relative to the current directory. Main creates a "home" directory under it and makes that the
  // program's home.
  fs::path work = "window-bench-work";
};

// The window thread's lateness: a 10 ms timer and the gaps between its events.
class Lateness : public QObject {
 public:
  static constexpr int kIntervalMs = 10;
  // Clears the samples of an earlier run, then restarts the clock and the timer together, so the
  // first gap is measured from the start.
  void Start() {
    delays_.clear();
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const qint64 now = clock_.nsecsElapsed();
      // The delay is the part of the gap beyond the nominal 10 ms, converted from nanoseconds to
      // milliseconds and floored at zero. For example, events at 100 ms and 163 ms give 63 - 10 =
      // 53 ms, while an early event gives 0.
      delays_.push_back(std::max<qint64>(0, now - last_ - qint64(kIntervalMs) * 1000000) / 1e6);
      last_ = now;
    });
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  void Stop() { timer_.stop(); }
  double Max() const { return delays_.empty() ? 0 : *std::max_element(delays_.begin(), delays_.end()); }
  // Takes the sample at index floor(p * n) of the sorted copy, clamped to the last one. For
  // example, 250 samples at p = 0.99 give index 247, and 50 samples give index 49, which is the
  // maximum.
  double Percentile(double p) const {
    if (delays_.empty()) return 0;
    std::vector<double> sorted = delays_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()))];
  }
  std::size_t Count() const { return delays_.size(); }
  // Counts delays strictly above ms, so a delay of exactly 50.0 is not counted.
  std::size_t Over(double ms) const {
    return std::count_if(delays_.begin(), delays_.end(), [ms](double d) { return d > ms; });
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  // Nanoseconds on clock_ at the previous timer event. It is reset to 0 in Start together with the
  // clock.
  qint64 last_ = 0;
  // One entry in milliseconds per timer event, in arrival order.
  std::vector<double> delays_;
};

// Runs the event loop until ready() or the limit; a message box of the
// program ends the wait with its text.
void WaitFor(const char* what, int limitMs, const std::function<bool()>& ready) {
  // Measures the time limit from the call, independently of any Lateness clock.
  QElapsedTimer clock;
  clock.start();
  while (!ready()) {
    // A modal box would stay open in an unattended run until the limit. Its text becomes the
    // exception message, and it is closed first so it does not outlive the error.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      const std::string text = (box->text() + " " + box->informativeText()).toStdString();
      box->close();
      throw std::runtime_error(std::string(what) + ": " + text);
    }
    // The limit is checked only after ready() and the box, so a condition met on the last round
    // still succeeds.
    if (clock.elapsed() > limitMs) throw std::runtime_error(std::string("timed out: ") + what);
    // Events are processed for at most 5 ms per round. The Lateness timer's events are handled
    // here, as are the window's.
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

// Connection values for ERP kind 3: login type "1", the ODBC data source name in the dbIp field,
// and the given database. An empty name is used for the server-level connection that creates
// databases.
TTaveloErp NfkyErp(const Options& o, const std::string& database) {
  TTaveloErp erp = GetErpKind(3);
  erp.dbLoginType = "1";
  erp.dbIp = o.dsn;
  erp.dbName = database;
  return erp;
}

// The same connection as NfkyErp, in the form the windows read. erpTypeId "3" matches
// GetErpKind(3), and the login's password is included.
LocalSettings LocalFor(const Options& o, const std::string& database) {
  LocalSettings local;
  local.erpTypeId = "3";
  local.dbLoginType = "1";
  local.dbIp = o.dsn;
  local.dbUser = o.dbUser;
  local.dbPwd = o.dbPassword;
  local.dbName = database;
  return local;
}

// An nfky ERP database of N sales of three lines, from MariaDB's sequence tables.
void CreateErpDatabase(const Options& o, const std::string& name) {
  {
    // The server-level connection lives only in this block. It is closed before the new database
    // is opened. Dropping first makes every run start from an empty database of the same name.
    db::OdbcDatabase admin;
    admin.Open(OdbcConnectionString(NfkyErp(o, "")));
    admin.Execute("drop database if exists " + name);
    // utf8mb4 so the Chinese names inserted below are stored as given.
    admin.Execute("create database " + name + " character set utf8mb4");
  }
  db::OdbcDatabase database;
  database.Open(OdbcConnectionString(NfkyErp(o, name)));
  // The counts are spliced into the names of the sequence tables, for example seq_1_to_10000 for
  // 10,000 sales.
  const std::string n = std::to_string(o.sales);
  const std::string g = std::to_string(o.goods);
  // Generated data: 20 manufacturers, and goods whose manufacturer is 1 + seq % 20 and whose unit
  // alternates between U01 and U02. There is one order per sale, 20 seconds apart, with three
  // lines each. A line's goods id is 1 + (order * 7 + line * 1013) % goods, its quantity 1 +
  // (order + line) % 3, and its price 2.5. Order 1 therefore has quantities 3, 1 and 2, and the
  // final update sets its total to 7.5 + 2.5 + 5 = 15.
  const std::vector<std::string> statements = {
      "create table t_bas_manufacturer (Id int primary key, ManufacturerName varchar(100))",
      "create table t_bas_code (ItemCode varchar(20) primary key, ParentCode varchar(20), cdname varchar(50), "
      "cdclass varchar(20))",
      "create table t_bas_goods (id int primary key, goodscode varchar(50), GoodsName varchar(100), "
      "commonname varchar(100), specification varchar(100), Manufacturer int, standardUnit varchar(20), "
      "splitcount int, key (goodscode))",
      "create table t_warehouse_inventory (id int auto_increment primary key, goodsId int, "
      "standardUnitCount decimal(18,4), splitUnit varchar(20), splitCount int, splitUnitCount decimal(18,4))",
      "create table t_warehouse_instore (id int primary key, BillNo varchar(50), createDt datetime, "
      "instoreType varchar(20), bizStateFlag int)",
      "create table t_warehouse_instore_details (id int auto_increment primary key, instoreId int, sno int, "
      "GoodsId int, standardunitcount decimal(18,4), price decimal(18,4), BatchNo varchar(50), "
      "ManufactureDt datetime, ValidityDt datetime, bizStateflag int)",
      "create table t_warehouse_outstore (id int primary key, BillNo varchar(50), createDt datetime, "
      "outstoreType varchar(20), bizStateFlag int)",
      "create table t_warehouse_outstore_details (id int auto_increment primary key, outstoreId int, sno int, "
      "GoodsId int, standardunitcount decimal(18,4), price decimal(18,4), BatchNo varchar(50), "
      "ManufactureDt datetime, ValidityDt datetime, bizStateflag int)",
      "create table t_retail_order (id int primary key, billNo varchar(50), createdt datetime, status char(1), "
      "totalamount decimal(18,2), discountAmount decimal(18,2), factamount decimal(18,2), key (billNo))",
      "create table t_retail_order_detail (id int auto_increment primary key, retailOrderId int, sno int, "
      "GoodsId int, IsSplit char(1), UseUnitCount decimal(18,4), UnitPrice decimal(18,4), "
      "TotalAmount decimal(18,2), discountAmount decimal(18,2), factAmount decimal(18,2), BatchNo varchar(50), "
      "ManufactureDt datetime, ValidityDt datetime, status char(1), key (retailOrderId))",
      "create table t_retail_specialtydrugs (id int auto_increment primary key, retailorderid int, "
      "PurchaseMedicinesPerson varchar(50), PurchaseMedicinesPersontel varchar(50), "
      "PurchaseMedicinesPersonSex varchar(10), PurchaseMedicinesPersonAge varchar(10), key (retailorderid))",
      "insert into t_bas_manufacturer select seq, concat('制药厂', seq) from seq_1_to_20",
      "insert into t_bas_code values ('UNIT', '', '单位', 'unit'), ('U01', 'UNIT', '盒', ''), "
      "('U02', 'UNIT', '瓶', '')",
      "insert into t_bas_goods select seq, concat('G', lpad(seq, 6, '0')), concat('药品', seq), "
      "concat('通用名', seq), '0.25g*24片', 1 + seq % 20, elt(1 + seq % 2, 'U01', 'U02'), null from seq_1_to_" + g,
      "insert into t_retail_order select seq, concat('LS', lpad(seq, 9, '0')), "
      "timestampadd(second, seq * 20, '2021-01-04 08:00:00'), 'A', 0, 0, 0 from seq_1_to_" + n,
      "insert into t_retail_order_detail (retailOrderId, sno, GoodsId, IsSplit, UseUnitCount, UnitPrice, "
      "TotalAmount, discountAmount, factAmount, BatchNo, ManufactureDt, ValidityDt, status) "
      "select o.seq, s.seq, 1 + (o.seq * 7 + s.seq * 1013) % " + g + ", 'F', 1 + (o.seq + s.seq) % 3, 2.5, "
      "2.5 * (1 + (o.seq + s.seq) % 3), 0, 2.5 * (1 + (o.seq + s.seq) % 3), concat('B', o.seq % 100), "
      "'2020-06-01 00:00:00', '2023-05-31 00:00:00', 'A' from seq_1_to_" + n + " o join seq_1_to_3 s",
      "update t_retail_order o join (select retailOrderId, sum(TotalAmount) t from t_retail_order_detail "
      "group by retailOrderId) x on x.retailOrderId = o.id set o.totalamount = x.t, o.factamount = x.t",
  };
  // Run in order. The last update sums the detail rows inserted just before it.
  for (const auto& sql : statements) database.Execute(sql);
}

// The log store prepared, the catalogue allowed and already uploaded, the
// simulator's credentials stored.
void ReadyForPush(const Options& o, const std::string& name) {
  // Sets the database up as the engine expects after a completed setup, so that the push case
  // measures only the upload of sales.
  const TTaveloErp erp = NfkyErp(o, name);
  db::OdbcDatabase database;
  database.Open(OdbcConnectionString(erp));
  // Prepares the log tables from a fixed start date. The first table error is reported, or else
  // the source error, and the case stops.
  const PreparationReport report = PrepareLogStore(database, erp, "2020-03-01");
  if (!report.tableErrors.empty() || !report.sourceError.empty())
    throw std::runtime_error("preparation failed: " +
                             (report.tableErrors.empty() ? report.sourceError : report.tableErrors.front()));
  // Every good joins a manufacturer (1 to 20) and a unit (U01 or U02), so every good gets a
  // catalogue row with its allow and upload flags set to 1. The push then has only sales left to
  // send.
  database.Execute(
      "insert into taveloMedicine (medicineCode, medicineName, medicineCommonName, specification, manufacturer, "
      "medicineUnit, allowFlag, allowTime, uploadFlag, uploadTime, uploadBill) "
      "select a.goodscode, a.GoodsName, a.commonname, a.specification, c.ManufacturerName, d.cdname, 1, sysdate(), "
      "1, sysdate(), 1 from t_bas_goods a join t_bas_manufacturer c on c.Id = a.Manufacturer "
      "join t_bas_code d on d.ItemCode = a.standardUnit");
  // Credentials and pharmacy identity are stored through SaveConfigValue in the ERP database,
  // using fixed values.
  SaveConfigValue(database, erp, "clientId", "tavelo-test");
  SaveConfigValue(database, erp, "clientSecret", "tavelo-secret");
  SaveConfigValue(database, erp, "pharmacyId", "10001");
  SaveConfigValue(database, erp, "pharmacyName", "演示大药房");
  SaveConfigValue(database, erp, "minuteCount", "30");
}

// Opens a connection per call and returns the first column of the first row as text, or "" when
// there are no rows. Callers compare the result with decimal strings.
std::string One(const Options& o, const std::string& name, const std::string& sql) {
  db::OdbcDatabase database;
  database.Open(OdbcConnectionString(NfkyErp(o, name)));
  const db::Rows rows = database.Query(sql);
  return rows.empty() ? "" : rows.row(0).at(0);
}

// One table row, matching the header Main prints: wall seconds, timer events, 99th percentile,
// largest delay and events over 50 ms.
void PrintRow(const char* what, double seconds, const Lateness& lateness) {
  std::printf("| %-34s | %8.1f | %7zu | %8.1f | %8.1f | %8zu |\n", what, seconds, lateness.Count(),
              lateness.Percentile(0.99), lateness.Max(), lateness.Over(50));
  std::fflush(stdout);
}

// The main window pushes the backlog (F2's request, without the prompt).
void PushCase(const Options& o) {
  const std::string name = "window_bench_push";
  // The database is rebuilt on each run, so a rerun never pushes sales already marked.
  CreateErpDatabase(o, name);
  ReadyForPush(o, name);
  // Written before the window is built, because its constructor reads the local settings.
  WriteLocalSettings(LocalFor(o, name));

  app::TFrmMain_tavelopushdata window;
  int cyclesEnded = 0;
  bool authorized = false;
  app::EngineWorker* worker = window.engine()->worker();
  // Both connections are made before Start, so neither the first load nor the first cycle's end
  // can be missed.
  QObject::connect(worker, &app::EngineWorker::loaded, &window,
                   [&](const app::EngineState& state) { authorized = state.authorized; });
  QObject::connect(worker, &app::EngineWorker::cycleEvent, &window,
                   [&](const CycleEvent& event) { cyclesEnded += !event.started; });
  window.Start();
  window.show();
  // Timing starts only after an authorized load, so start-up work is not part of the measured
  // push.
  WaitFor("the start-up sequence", 60000, [&] { return authorized; });

  Lateness lateness;
  QElapsedTimer clock;
  lateness.Start();
  clock.start();
  // Calls the engine directly, skipping F2's password prompt, which ImmediateUpload would show.
  window.engine()->UploadNow();
  // Allows up to 1,800,000 ms (30 minutes). The first cycle that ends after the request counts as
  // the push.
  WaitFor("the push", 1800000, [&] { return cyclesEnded > 0; });
  const double seconds = clock.elapsed() / 1000.0;
  lateness.Stop();

  // Every generated sale must carry taveloFlag=1. The count comes back as text and is compared
  // with, for example, "10000".
  const std::string marked = One(o, name, "select count(*) from t_retail_order where taveloFlag=1");
  if (marked != std::to_string(o.sales))
    throw std::runtime_error("the push marked " + marked + " of " + std::to_string(o.sales) + " sales");
  PrintRow(("push of " + std::to_string(o.sales) + " sales").c_str(), seconds, lateness);

  bool ended = false;
  // N3Click emits ended at once when the engine is not running, so the connection is made before
  // the click.
  QObject::connect(&window, &app::TFrmMain_tavelopushdata::ended, [&] { ended = true; });
  window.N3Click();
  // Waits until the engine's thread has finished, because the window that owns the engine host is
  // destroyed at the end of this function.
  WaitFor("the engine's end", 60000, [&] { return ended; });
}

// The settings window prepares a database of the backlog's size.
void PrepareCase(const Options& o) {
  const std::string name = "window_bench_prepare";
  CreateErpDatabase(o, name);

  app::TFrmConfig_tavelopushdata wizard;
  // The two flags are the same pair the main window passes for uploads and success logging.
  wizard.Prefill(LocalFor(o, name), true, true);
  wizard.show();
  // The click is synchronous. The wait ends once the wizard is idle and on its second page (index
  // 1), meaning the connection test has passed.
  wizard.findChild<QPushButton*>("BtnFirst")->click();
  WaitFor("the connection test", 60000, [&] { return !wizard.busy() && wizard.currentPage() == 1; });

  Lateness lateness;
  QElapsedTimer clock;
  lateness.Start();
  clock.start();
  // From the event loop, as a click comes.
  QTimer::singleShot(0, wizard.findChild<QPushButton*>("BtnSecond"), &QPushButton::click);
  // Success is the third page (index 2) with no work pending, allowed up to 30 minutes.
  WaitFor("the preparation", 1800000, [&] { return !wizard.busy() && wizard.currentPage() == 2; });
  const double seconds = clock.elapsed() / 1000.0;
  lateness.Stop();
  // Proof of the preparation: exactly one taveloFlag column in t_retail_order of the current
  // database.
  if (One(o, name, "select count(*) from information_schema.columns where table_schema=database() and "
                   "table_name='t_retail_order' and column_name='taveloFlag'") != "1")
    throw std::runtime_error("the preparation left no mark column");
  PrintRow(("preparation, " + std::to_string(o.sales) + " sales").c_str(), seconds, lateness);
  // Closes the wizard without saving.
  wizard.reject();
}

}  // namespace

int Main(int argc, char** argv) {
  // Must come before QApplication is constructed, because the platform plugin is chosen then.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Options o;
  const QStringList args = QApplication::arguments();
  // Every option takes a value. An option given last without one ends the run with code 2.
  for (int i = 1; i < args.size(); ++i) {
    const QString arg = args[i];
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "window_bench: %s needs a value\n", qPrintable(arg));
      return 2;
    }
    // The pre-increment consumes the value, so the loop continues with the next option.
    const std::string value = args[++i].toStdString();
    if (arg == "--sim") o.simUrl = value;
    else if (arg == "--dsn") o.dsn = value;
    else if (arg == "--db-user") o.dbUser = value;
    else if (arg == "--sales") o.sales = std::atoi(value.c_str());
    else if (arg == "--work") o.work = value;
    else {
      std::fprintf(stderr, "window_bench: unknown option %s\n", qPrintable(arg));
      return 2;
    }
  }
  if (const char* password = std::getenv("TAVELO_DB_PASSWORD")) o.dbPassword = password;
  // A missing required option, or a sales count below 1 (including a non-numeric one), gives the
  // usage text and code 2.
  if (o.simUrl.empty() || o.dsn.empty() || o.dbUser.empty() || o.sales < 1) {
    std::fprintf(stderr, "usage: window_bench --sim URL --dsn NAME --db-user USER [--sales 10000] [--work DIR]\n");
    return 2;
  }
  // Makes sure the URL ends with a slash before it is handed to the engine through the
  // environment.
  if (o.simUrl.back() != '/') o.simUrl += '/';
  qputenv("TAVELO_PLATFORM_URL", QByteArray::fromStdString(o.simUrl));
  qputenv("TAVELO_RUN_TICK_MS", "200");  // F2's cycle starts at the engine's next minute
  fs::create_directories(o.work / "home");
  // An absolute path, so the later cases read and write local settings under the work directory
  // whatever the current directory becomes.
  SetProgramHome(fs::absolute(o.work / "home"));

  std::printf("The window thread's largest delay (timer of %d ms; target: under 50 ms)\n\n", Lateness::kIntervalMs);
  std::printf("| case                               | wall s   | events  | p99 ms   | max ms   | over 50  |\n");
  std::printf("|------------------------------------|---------:|--------:|---------:|---------:|---------:|\n");
  std::fflush(stdout);
  // The push case runs first. A failure there stops the run with code 1, and the prepare case is
  // then not run.
  try {
    PushCase(o);
    PrepareCase(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace tavelo::bench

// Delegates everything to tavelo::bench::Main and returns its code.
int main(int argc, char** argv) { return tavelo::bench::Main(argc, argv); }
