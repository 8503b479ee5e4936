// The push engine on a thread of its own. The worker owns its database
// connection, the PushEngine and the three timers; the window reaches it only
// through EngineHost's queued calls and hears from it through queued signals,
// so no query, exchange or preparation ever runs on the window's thread.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

#include "config/Settings.h"
#include "db/Database.h"
#include "engine/PushEngine.h"
#include "store/Connection.h"

namespace tavelo::app {

// What the window needs to know after a start-up sequence.
struct EngineState {
  TTaveloErp erp;            // configured kind with the connection settings
  OdbcOptions odbc;
  TTaveloPlatform platform;  // settings as loaded; no token
  bool authorized = false;
  bool minuteTimerEnabled = false;
  bool pfTimerEnabled = false;
  bool dataTimerEnabled = false;
  bool business() const { return erp.ordinal == kBusinessOrdinal; }
};

// The engine's minute: 60 s, or TAVELO_RUN_TICK_MS milliseconds (tests, demos).
int EngineMinuteMs();

class EngineWorker : public QObject {
  Q_OBJECT
 public:
  explicit EngineWorker(int minuteMs);
  ~EngineWorker() override;

  // Thread-safe. Stop: no new cycle, a waiting exchange ends, the running
  // body ends after its current upload; nothing half-recorded.
  void RequestStop();
  // Thread-safe. While paused the timers' events are skipped: no cycle
  // starts (one already running finishes). Resume or Reload ends it.
  void Pause();

 public slots:
  // Opens nothing yet: the start-up sequence as run at program start.
  void Start(const tavelo::LocalSettings& settings);
  // F2 after the password.
  void UploadNow();
  // After a saved settings window: the new settings, the old token dropped,
  // the start-up sequence with a real authorization; then resumes.
  void Reload(const tavelo::LocalSettings& settings);
  void Resume();
  // Timers off, connection closed; the thread ends after it.
  void Shutdown();

 signals:
  void statusText(int field, const QString& text);  // field: tavelo::StatusField
  void uploadReported(const tavelo::UploadReport& report);
  void cycleEvent(const tavelo::CycleEvent& event);
  void initialLoadStarted();
  void loaded(const tavelo::app::EngineState& state);
  // Documents held, after a start-up or a cycle event that was due.
  void heldCount(int count);
  // An exception of the engine, as the message to show.
  void failed(const QString& message);
  void shutDown();

 private:
  // Runs one engine call; an exception becomes failed(). Afterwards the
  // timers follow the engine's flags and a start-up sequence is reported.
  template <class F>
  void Call(F&& body);
  void SyncTimers();
  void OnTimer(QTimer* timer, void (PushEngine::*event)(), bool (PushEngine::*enabled)() const);
  EngineState State() const;
  void ReportHeld();

  const int minuteMs_;
  StopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> paused_{false};
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<PushEngine> engine_;
  OdbcOptions odbc_;
  QTimer* minuteTimer_ = nullptr;
  QTimer* pfTimer_ = nullptr;
  QTimer* dataTimer_ = nullptr;
  bool initialLoadRan_ = false;  // set by the status sink during a call
};

// Owns the worker's thread; every call is queued to the worker.
class EngineHost : public QObject {
  Q_OBJECT
 public:
  explicit EngineHost(QObject* parent = nullptr, int minuteMs = EngineMinuteMs());
  // Waits for the thread if Stop did not end it yet.
  ~EngineHost() override;

  EngineWorker* worker() const { return worker_; }
  bool running() const { return thread_.isRunning(); }

  void Start(const LocalSettings& settings);
  void UploadNow();
  void Pause();
  void Resume();
  void Reload(const LocalSettings& settings);
  // Stops the engine and ends the thread without waiting: finished() follows.
  void Stop();

 signals:
  void finished();

 private:
  QThread thread_;
  EngineWorker* worker_;
};

}  // namespace tavelo::app

Q_DECLARE_METATYPE(tavelo::LocalSettings)
Q_DECLARE_METATYPE(tavelo::UploadReport)
Q_DECLARE_METATYPE(tavelo::CycleEvent)
Q_DECLARE_METATYPE(tavelo::app::EngineState)
