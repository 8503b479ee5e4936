/*
 * Runs the push engine on a thread of its own. EngineHost moves an EngineWorker onto a named
 * QThread and forwards calls to it as queued invocations; Pause is the exception and sets paused_
 * directly. Inside Call, the worker first creates its three timers and the engine, then runs each
 * engine step and turns exceptions into failed(). After each step it matches the timers to the
 * engine's enabled flags and emits loaded() when the step ran the start-up sequence. Shutdown
 * stops the timers, drops the engine and the database, and quits the thread, whose finished signal
 * deletes the worker.
 */
#include "app/engine/EngineWorker.h"

#include <QCoreApplication>

#include "db/OdbcDatabase.h"
#include "engine/AgentState.h"
#include "engine/HeldDocuments.h"

namespace tavelo::app {

namespace {

// The start-up sequence announces itself with this text before anything
// else it does; the worker reports the sequence from it, whoever ran it
// (the window's calls or the watchdog).
constexpr const char* kInitialLoadText = "初始化加载！";

// These types travel in queued signals across threads, so they must be registered before any
// signal carrying them is emitted.
void RegisterTypes() {
  qRegisterMetaType<tavelo::LocalSettings>();
  qRegisterMetaType<tavelo::UploadReport>();
  qRegisterMetaType<tavelo::CycleEvent>();
  qRegisterMetaType<tavelo::app::EngineState>();
}

}  // namespace

int EngineMinuteMs() {
  bool ok = false;
  const long long ms = qEnvironmentVariable("TAVELO_RUN_TICK_MS").toLongLong(&ok);
  // Only a value from 1 to 60000 replaces the one-minute tick: "500" gives 500 ms, while "0",
  // "90000" or text give 60000.
  if (ok && ms > 0 && ms <= 60000) return static_cast<int>(ms);
  return 60000;
}

EngineWorker::EngineWorker(int minuteMs) : minuteMs_(minuteMs) { RegisterTypes(); }

EngineWorker::~EngineWorker() = default;

// Call hands the same flag to the engine and to the transport, so setting it from another thread
// reaches work that is already running.
void EngineWorker::RequestStop() { stop_->store(true); }

void EngineWorker::Pause() { paused_ = true; }

template <class F>
void EngineWorker::Call(F&& body) {
  // Reset on each call, so loaded() follows only the calls in which the status sink saw the
  // start-up text.
  initialLoadRan_ = false;
  try {
    if (!minuteTimer_) {
      // Timers first: a start that fails further on still has its watchdog.
      minuteTimer_ = new QTimer(this);
      pfTimer_ = new QTimer(this);
      dataTimer_ = new QTimer(this);
      minuteTimer_->setInterval(minuteMs_);
      pfTimer_->setInterval(minuteMs_);
      // The data timer runs at ten ticks: with the default 60000 ms it fires every 600000 ms.
      dataTimer_->setInterval(minuteMs_ * 10);
      connect(minuteTimer_, &QTimer::timeout, this,
              [this] { OnTimer(minuteTimer_, &PushEngine::minuteTimerTimer, &PushEngine::minuteTimerEnabled); });
      connect(pfTimer_, &QTimer::timeout, this,
              [this] { OnTimer(pfTimer_, &PushEngine::pfTimerTimer, &PushEngine::pfTimerEnabled); });
      connect(dataTimer_, &QTimer::timeout, this,
              [this] { OnTimer(dataTimer_, &PushEngine::dataTimerTimer, &PushEngine::dataTimerEnabled); });
    }
    if (!engine_) {
      // The options are read only when the engine is first built; later calls reuse that engine.
      const AgentOptions options = ReadAgentOptions();
      odbc_.sqlServerDriver = options.odbcDriver;
      TransportOptions transport;
      transport.connectTimeoutSeconds = options.httpConnectTimeoutSeconds;
      transport.transferTimeoutSeconds = options.httpTimeoutSeconds;
      transport.abort = stop_;
      database_ = std::make_unique<db::OdbcDatabase>(options.dbConnectTimeoutSeconds);
      auto engine = std::make_unique<PushEngine>(*database_, RealPlatformAccess(transport));
      engine->SetOdbcOptions(odbc_);
      engine->SetStopFlag(stop_);
      engine->SetStatusSink([this](StatusField field, const std::string& text) {
        if (field == StatusField::RzFieldStatusMsg && text == kInitialLoadText) {
          initialLoadRan_ = true;
          emit initialLoadStarted();
        }
        emit statusText(static_cast<int>(field), QString::fromStdString(text));
      });
      engine->SetUploadObserver([this](const UploadReport& report) { emit uploadReported(report); });
      engine->SetCycleObserver([this](const CycleEvent& event) { emit cycleEvent(event); });
      // tavelo-push status reads it from another process.
      engine->SetStateFile(AgentStatePath());
      engine_ = std::move(engine);
    }
    // body runs only once the engine exists; if building the engine throws, body is skipped and
    // failed() is emitted.
    body();
  } catch (const std::exception& e) {
    emit failed(QString::fromStdString(e.what()));
  } catch (...) {
    emit failed(QStringLiteral("未知错误"));
  }
  // Runs after a failure too, so a failed step still leaves the timers switched to match the
  // engine's flags.
  SyncTimers();
  if (initialLoadRan_ && engine_) emit loaded(State());
}

void EngineWorker::SyncTimers() {
  if (!engine_) return;
  const std::pair<QTimer*, bool> timers[] = {
      {minuteTimer_, engine_->minuteTimerEnabled()},
      {pfTimer_, engine_->pfTimerEnabled()},
      {dataTimer_, engine_->dataTimerEnabled()},
  };
  // A timer that is switched on counts a full interval from now.
  for (const auto& [timer, on] : timers) {
    // start() restarts a timer, so only timers whose state changes are touched, and a running
    // timer keeps its phase.
    if (on && !timer->isActive()) timer->start();
    if (!on && timer->isActive()) timer->stop();
  }
}

void EngineWorker::OnTimer(QTimer* timer, void (PushEngine::*event)(), bool (PushEngine::*enabled)() const) {
  // An event that arrives while paused or disabled is dropped, not saved for later.
  if (paused_ || !engine_ || !(engine_.get()->*enabled)()) return;
  Call([&] { (engine_.get()->*event)(); });
  const CycleOutcome outcome = engine_->lastOutcome();
  // Held documents are counted again after minute and pf events, except when the cycle was only
  // counting or was stopped.
  if (event != &PushEngine::dataTimerTimer && outcome != CycleOutcome::Counting && outcome != CycleOutcome::Stopped)
    ReportHeld();
  // The next event a full interval after this one ended, as `run` does.
  if (timer->isActive()) timer->start();
}

EngineState EngineWorker::State() const {
  EngineState state;
  state.erp = engine_->erp();
  state.odbc = odbc_;
  state.platform = engine_->platform();
  // The window has no use for the credentials or the tokens.
  state.platform.clientSecret.clear();
  state.platform.token.clear();
  state.platform.refreshToken.clear();
  state.authorized = engine_->authorized();
  state.minuteTimerEnabled = engine_->minuteTimerEnabled();
  state.pfTimerEnabled = engine_->pfTimerEnabled();
  state.dataTimerEnabled = engine_->dataTimerEnabled();
  return state;
}

void EngineWorker::Start(const LocalSettings& settings) {
  Call([&] {
    engine_->SetLocalSettings(settings);
    engine_->InitialLoad(true);
    engine_->WriteStateFile();
  });
  ReportHeld();
}

void EngineWorker::ReportHeld() {
  // On this thread's own connection, between the engine's calls.
  if (!engine_ || !database_ || !database_->IsOpen() || engine_->erp().ordinal == 0) return;
  try {
    emit heldCount(static_cast<int>(ListHeldDocuments(*database_, engine_->erp()).size()));
  } catch (const std::exception&) {
    // A store without the held table yet holds nothing to show.
  }
}

void EngineWorker::UploadNow() {
  Call([&] { engine_->UploadNow(); });
}

void EngineWorker::Reload(const LocalSettings& settings) {
  Call([&] {
    engine_->SetLocalSettings(settings);
    // New credentials or a new ERP kind are authorized afresh.
    engine_->ForgetToken();
    engine_->InitialLoad(false);
  });
  // A new start-up sequence: every running timer counts from now.
  for (QTimer* timer : {minuteTimer_, pfTimer_, dataTimer_})
    if (timer && timer->isActive()) timer->start();
  // A reload also ends a pause.
  paused_ = false;
}

void EngineWorker::Resume() { paused_ = false; }

void EngineWorker::Shutdown() {
  for (QTimer* timer : {minuteTimer_, pfTimer_, dataTimer_})
    if (timer) timer->stop();
  // The engine goes first, because it was built on a reference to the database.
  engine_.reset();
  if (database_) {
    try {
      database_->Close();
    } catch (...) {
      // Ending anyway; the server drops the session.
    }
    database_.reset();
  }
  emit shutDown();
  // Only a worker thread is quit; when Shutdown is called on the main thread, it only emits
  // shutDown.
  if (QThread* thread = QThread::currentThread(); thread != qApp->thread()) thread->quit();
}

// ---------------------------------------------------------------------------

EngineHost::EngineHost(QObject* parent, int minuteMs) : QObject(parent), worker_(new EngineWorker(minuteMs)) {
  thread_.setObjectName(QStringLiteral("engine"));
  worker_->moveToThread(&thread_);
  // The worker is deleted on its own thread once the thread's event loop has ended.
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(&thread_, &QThread::finished, this, &EngineHost::finished);
  thread_.start();
}

EngineHost::~EngineHost() {
  if (thread_.isRunning()) {
    worker_->RequestStop();
    QMetaObject::invokeMethod(worker_, &EngineWorker::Shutdown, Qt::QueuedConnection);
    // The stop flag set above lets a long engine step end early, so the queued Shutdown gets its
    // turn; wait then blocks until the thread has ended.
    thread_.wait();
  }
}

void EngineHost::Start(const LocalSettings& settings) {
  if (!running()) return;
  // settings is captured by value, so the caller's object may change or go away before the worker
  // runs.
  QMetaObject::invokeMethod(worker_, [w = worker_, settings] { w->Start(settings); }, Qt::QueuedConnection);
}

void EngineHost::UploadNow() {
  if (running()) QMetaObject::invokeMethod(worker_, &EngineWorker::UploadNow, Qt::QueuedConnection);
}

void EngineHost::Pause() {
  // A direct call, not queued, so the pause takes effect ahead of timer events already waiting in
  // the worker's queue.
  if (running()) worker_->Pause();
}

void EngineHost::Resume() {
  // Queued, so the resume comes after any work already queued.
  if (running()) QMetaObject::invokeMethod(worker_, &EngineWorker::Resume, Qt::QueuedConnection);
}

void EngineHost::Reload(const LocalSettings& settings) {
  if (!running()) return;
  QMetaObject::invokeMethod(worker_, [w = worker_, settings] { w->Reload(settings); }, Qt::QueuedConnection);
}

void EngineHost::Stop() {
  if (!thread_.isRunning()) return;
  // Unlike the destructor, Stop does not wait; the finished signal reports the end.
  worker_->RequestStop();
  QMetaObject::invokeMethod(worker_, &EngineWorker::Shutdown, Qt::QueuedConnection);
}

}  // namespace tavelo::app
