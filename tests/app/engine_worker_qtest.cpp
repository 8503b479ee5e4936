// The engine on its own thread against the private MariaDB server and the
// local platform: what reaches the window, and when.
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <memory>

#include "app/engine/EngineWorker.h"
#include "support/TempHome.h"
#include "app/ShellFixture.h"

using namespace tavelo;
using namespace tavelo::app;
using nlohmann::ordered_json;
using tavelo::testing::PlatformSim;
using tavelo::testing::QueryOne;
using tavelo::testing::WaitFor;

namespace {

constexpr int kMinuteMs = 100;  // the engine's minute in these tests
const QString kUploadNowText = QStringLiteral(" 立即上传 马上开始。。。");
const QString kCycleEndedText = QStringLiteral("定时上传结束！... 等待");

// Everything the worker reports, in the order the window's thread sees it.
class Recorder : public QObject {
 public:
  explicit Recorder(EngineWorker* worker) {
    connect(worker, &EngineWorker::statusText, this, [this](int field, const QString& text) {
      Note();
      statuses.push_back({field, text});
      log << QStringLiteral("status:") + text;
    });
    connect(worker, &EngineWorker::cycleEvent, this, [this](const CycleEvent& event) {
      Note();
      if (event.started) {
        ++started;
        log << QStringLiteral("cycle:start");
      } else {
        ended.push_back(event.report);
        log << QStringLiteral("cycle:end");
      }
    });
    connect(worker, &EngineWorker::uploadReported, this, [this](const UploadReport& report) {
      Note();
      uploads.push_back(report);
    });
    connect(worker, &EngineWorker::loaded, this, [this](const EngineState& state) {
      Note();
      loads.push_back(state);
    });
    connect(worker, &EngineWorker::failed, this, [this](const QString& message) {
      Note();
      failures << message;
    });
  }

  bool HasStatus(int field, const QString& text) const {
    for (const auto& [f, t] : statuses)
      if (f == field && t == text) return true;
    return false;
  }
  int IndexOf(const QString& entry, int from = 0) const { return log.indexOf(entry, from); }

  std::vector<std::pair<int, QString>> statuses;
  QStringList log;
  int started = 0;
  std::vector<CycleReport> ended;
  std::vector<UploadReport> uploads;
  std::vector<EngineState> loads;
  QStringList failures;
  bool offThread = false;  // a report was delivered on another thread than the window's

 private:
  void Note() {
    if (QThread::currentThread() != qApp->thread()) offThread = true;
  }
};

std::string TokenOf(const ordered_json& request) {
  return tavelo::testing::HeaderOf(request, "token").value_or("");
}

}  // namespace

class EngineWorkerTest : public QObject {
  Q_OBJECT

 private:
  // Per test: a program home, a platform, a database and the engine host.
  void Begin(const std::string& database, bool prepared = true) {
    home = std::make_unique<tavelo::testing::TempHome>();
    sim = std::make_unique<PlatformSim>();
    qputenv("TAVELO_PLATFORM_URL", QByteArray::fromStdString(sim->baseUrl()));
    dbName = database;
    if (prepared) {
      local = tavelo::testing::NfkyPushDatabase(database);
    } else {
      tavelo::testing::MariaDb& server = tavelo::testing::MariaDb::Server();
      server.FreshDatabase(database);
      db::OdbcDatabase connection;
      connection.Open(server.ConnectionText(database));
      tavelo::testing::RunAll(connection, tavelo::testing::NfkySchema());
      local = LocalSettings{"3", "1", server.dsn(), "", "", "", database};
    }
    host = std::make_unique<EngineHost>(nullptr, kMinuteMs);
    recorder = std::make_unique<Recorder>(host->worker());
  }
  void StartAndWaitLoaded() {
    host->Start(local);
    QVERIFY(WaitFor([&] { return !recorder->loads.empty(); }));
    QVERIFY2(recorder->loads.back().authorized, qPrintable(recorder->failures.join("; ")));
  }
  void StopHost() {
    if (!host) return;
    QSignalSpy finished(host.get(), &EngineHost::finished);
    host->Stop();
    if (host->running()) QVERIFY(finished.wait(15000));
  }

  std::unique_ptr<tavelo::testing::TempHome> home;
  std::unique_ptr<PlatformSim> sim;
  std::string dbName;
  LocalSettings local;
  std::unique_ptr<EngineHost> host;
  std::unique_ptr<Recorder> recorder;

 private slots:
  void cleanup() {
    StopHost();
    recorder.reset();
    host.reset();
    sim.reset();
    home.reset();
  }

  // The start-up sequence and a timed cycle report to the window's thread;
  // the cycle records what it sent.
  void reportsArriveOnTheWindowThread() {
    Begin("qt_engine_reports");
    StartAndWaitLoaded();
    QVERIFY(recorder->HasStatus(int(StatusField::RzFieldStatusMsg), QStringLiteral("初始化加载！")));
    const QString status1 = QStringLiteral(" nfky - qt_engine_reports - 演示大药房");
    QVERIFY(recorder->HasStatus(int(StatusField::RzFieldStatus1), status1));
    const EngineState state = recorder->loads.back();
    QCOMPARE(state.erp.ordinal, 3);
    QVERIFY(state.minuteTimerEnabled);
    QVERIFY(!state.pfTimerEnabled);
    QVERIFY(state.platform.clientSecret.empty());  // the window gets no secret
    QCOMPARE(QString::fromStdString(state.platform.pharmacyName), QStringLiteral("演示大药房"));

    host->UploadNow();
    QVERIFY(WaitFor([&] { return !recorder->ended.empty(); }));
    QVERIFY2(recorder->ended.back().Delivered(), qPrintable(recorder->log.join("\n")));
    QVERIFY(!recorder->offThread);
    const int now = recorder->IndexOf("status:" + kUploadNowText);
    const int start = recorder->IndexOf("cycle:start");
    QVERIFY(now >= 0 && start > now);
    QVERIFY(recorder->IndexOf("status:" + kCycleEndedText) > start);
    QVERIFY(!recorder->uploads.empty());
    QCOMPARE(QueryOne(dbName, "select taveloFlag from t_retail_order where id=302"), std::string("1"));
    QCOMPARE(QueryOne(dbName, "select count(*) from taveloSaleOrder where uploadFlag=1"), std::string("2"));
  }

  // F2 while a cycle waits on the platform: the window's thread keeps
  // running, the request waits behind the cycle and brings the next one.
  void uploadNowDuringACycleWaitsBehindIt() {
    Begin("qt_engine_f2_queued");
    sim->Script({{"path", "pharmacy/pushPharmacyStockin"}, {"mode", "delay"}, {"delayMs", 1500}, {"times", 1}});
    StartAndWaitLoaded();
    host->UploadNow();
    QVERIFY(WaitFor([&] { return recorder->started == 1; }));
    QVERIFY(WaitFor([&] { return !sim->Requests("pharmacy/pushPharmacyStockin").empty(); }));

    int windowTicks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++windowTicks; });
    tick.start(10);
    host->UploadNow();
    const int queuedAt = recorder->log.size();
    QVERIFY(WaitFor([&] { return recorder->ended.size() == 1; }));
    QVERIFY(windowTicks > 0);  // the window's thread was not held by the cycle

    // The immediate upload ran after the cycle's end, and a second cycle followed.
    const int end = recorder->IndexOf("cycle:end", queuedAt);
    QVERIFY(end >= 0);
    QVERIFY(WaitFor([&] { return recorder->IndexOf("status:" + kUploadNowText, queuedAt) >= 0; }));
    QVERIFY(recorder->IndexOf("status:" + kUploadNowText, queuedAt) > end);
    QVERIFY(WaitFor([&] { return recorder->ended.size() == 2; }));
    QVERIFY(recorder->ended[0].Delivered());
    QVERIFY(recorder->ended[1].Delivered());
  }

  // Quit while the platform takes its time: the engine ends within seconds,
  // nothing of the waiting upload is recorded, and the next run sends the
  // same body again.
  void quitDuringASlowAnswerRecordsNothing() {
    Begin("qt_engine_quit_slow");
    const char* path = "pharmacy/pushPharmacyStockin";
    sim->Script({{"path", path}, {"mode", "delay"}, {"delayMs", 30000}, {"times", 1}});
    StartAndWaitLoaded();
    host->UploadNow();
    QVERIFY(WaitFor([&] { return !sim->Requests(path).empty(); }));

    QSignalSpy finished(host.get(), &EngineHost::finished);
    host->Stop();
    QVERIFY(finished.wait(10000));  // not the platform's 30 s
    QCOMPARE(QueryOne(dbName, "select count(*) from taveloStockIn"), std::string("0"));
    QCOMPARE(QueryOne(dbName, "select count(*) from t_warehouse_instore where taveloFlag=1"), std::string("0"));
    // Nothing after the waiting upload was sent.
    QVERIFY(sim->Requests("pharmacy/pushPharmacyReturned").empty());
    QVERIFY(sim->Requests("pharmacy/pushPharmacyOrder").empty());

    // The next run.
    host = std::make_unique<EngineHost>(nullptr, kMinuteMs);
    recorder = std::make_unique<Recorder>(host->worker());
    StartAndWaitLoaded();
    host->UploadNow();
    QVERIFY(WaitFor([&] { return !recorder->ended.empty(); }));
    QVERIFY(recorder->ended.back().Delivered());
    const ordered_json requests = sim->Requests(path);
    QCOMPARE(requests.size(), std::size_t(2));
    QCOMPARE(requests[1]["body"].get<std::string>(), requests[0]["body"].get<std::string>());
    QCOMPARE(QueryOne(dbName, "select taveloFlag from t_warehouse_instore where id=102"), std::string("1"));
  }

  // After a saved settings window: the old token is dropped and the new
  // settings are authorized before anything is pushed with them.
  void reloadAuthorizesAfresh() {
    Begin("qt_engine_reload");
    StartAndWaitLoaded();
    host->UploadNow();
    QVERIFY(WaitFor([&] { return recorder->ended.size() == 1; }));
    QVERIFY(recorder->ended[0].Delivered());
    const std::string oldToken = TokenOf(sim->Requests("pharmacy/pushPharmacyOrder").back());
    QVERIFY(!oldToken.empty());

    // Another pharmacy's account, which the platform does not know.
    tavelo::testing::MariaDb::Server().Exec(dbName,
                                            "update taveloConfig set configValue='20002' where configKey='pharmacyId'");
    sim->ForgetRequests();
    host->Pause();
    host->Reload(local);
    QVERIFY(WaitFor([&] { return recorder->loads.size() == 2; }));
    ordered_json tokens = sim->Requests("oauth/token");
    QCOMPARE(tokens.size(), std::size_t(1));
    QCOMPARE(tokens[0]["params"]["userId"].get<std::string>(), std::string("20002"));
    QCOMPARE(tokens[0]["params"]["grant_type"].get<std::string>(), std::string("api_pharmacy"));
    QVERIFY(!recorder->loads.back().authorized);
    QVERIFY(!recorder->loads.back().minuteTimerEnabled);
    // The platform's refusal is on the status line.
    bool refusalShown = false;
    for (const auto& [field, text] : recorder->statuses)
      refusalShown |= field == int(StatusField::RzFieldStatusMsg) && text.contains(QStringLiteral("用户不存在"));
    QVERIFY(refusalShown);
    // Nothing went out under the old token.
    QTest::qWait(10 * kMinuteMs);
    for (const auto& request : sim->Requests()) QVERIFY(TokenOf(request) != oldToken);

    // Back to the known account: a new token, and the pushes carry it.
    tavelo::testing::MariaDb::Server().Exec(dbName,
                                            "update taveloConfig set configValue='10001' where configKey='pharmacyId'");
    sim->ForgetRequests();
    const std::size_t loadsBefore = recorder->loads.size();
    host->Reload(local);
    // (the watchdog, every ten minutes of the test, may load in between)
    QVERIFY(WaitFor([&] { return recorder->loads.size() > loadsBefore && recorder->loads.back().authorized; }));
    tokens = sim->Requests("oauth/token");
    QVERIFY(!tokens.empty());
    QCOMPARE(tokens.back()["params"]["userId"].get<std::string>(), std::string("10001"));
    QCOMPARE(tokens.back()["params"]["grant_type"].get<std::string>(), std::string("api_pharmacy"));
    host->UploadNow();
    // A timer cycle of the authorized engine may end first: at least one more.
    QVERIFY(WaitFor([&] { return recorder->ended.size() >= 2; }));
    const ordered_json pushes = sim->Requests("pharmacy/pushPharmacyStock");
    QVERIFY(!pushes.empty());
    const std::string newToken = TokenOf(pushes.back());
    QVERIFY(!newToken.empty());
    QVERIFY(newToken != oldToken);
  }

  // While the settings window is open no cycle starts; Resume lets the due
  // cycle run.
  void pauseHoldsCyclesBack() {
    Begin("qt_engine_pause");
    StartAndWaitLoaded();
    host->Pause();
    host->UploadNow();
    QVERIFY(WaitFor([&] { return recorder->HasStatus(int(StatusField::RzFieldStatusMsg), kUploadNowText); }));
    QTest::qWait(15 * kMinuteMs);
    QCOMPARE(recorder->started, 0);
    QVERIFY(sim->Requests("pharmacy/pushPharmacyMedicine").empty());
    host->Resume();
    QVERIFY(WaitFor([&] { return !recorder->ended.empty(); }));
    QVERIFY(recorder->ended.back().Delivered());
  }

  // A start-up that cannot read the settings table: the driver's message
  // reaches the window, and the worker still takes requests.
  void startupErrorBecomesAMessage() {
    Begin("qt_engine_no_settings", false);
    host->Start(local);
    QVERIFY(WaitFor([&] { return !recorder->failures.isEmpty(); }));
    QVERIFY2(recorder->failures.front().contains(QStringLiteral("taveloConfig"), Qt::CaseInsensitive),
             qPrintable(recorder->failures.front()));
    QVERIFY(!recorder->offThread);
    QVERIFY(!recorder->loads.empty());
    QVERIFY(!recorder->loads.back().authorized);
    QVERIFY(recorder->loads.back().dataTimerEnabled);  // the watchdog tries again
    host->UploadNow();
    QVERIFY(WaitFor([&] { return recorder->HasStatus(int(StatusField::RzFieldStatusMsg), kUploadNowText); }));
  }
};

QTEST_MAIN(EngineWorkerTest)
#include "engine_worker_qtest.moc"
