/*
 * A database connection run on a worker thread. Post captures the current connection text and
 * queues a call to Run on the worker, so jobs run in posting order. Run reopens the database when
 * the text has changed, runs the job, and sends the returned Finish, or a closure that calls
 * failed, back through the queued finished signal. The owner invokes that Finish on its own
 * thread. The owner's destructor cuts that link and quits the thread; the thread's finished signal
 * then deletes both the worker and the thread.
 */
#include "app/review/ReviewConnection.h"

#include "db/OdbcDatabase.h"

namespace tavelo::app {

// Errors from Close are swallowed because a destructor must not throw.
ReviewConnectionWorker::~ReviewConnectionWorker() {
  try {
    if (database_ && database_->IsOpen()) database_->Close();
  } catch (...) {
  }
}

void ReviewConnectionWorker::Run(
    const std::string& text,
    const std::function<std::function<void()>(db::Database&, const std::function<void(std::function<void()>)>&)>& job,
    const std::function<void(const QString&)>& failed) {
  QString message;
  try {
    // The text changed since the last open, so the connection is closed and the job runs against
    // the new place.
    if (database_->IsOpen() && openText_ != text) database_->Close();
    if (!database_->IsOpen()) {
      try {
        database_->Open(text);
      } catch (...) {
        // Closing after a failed open keeps openText_ unchanged, and the next job tries to open
        // again.
        database_->Close();
        throw;
      }
      openText_ = text;
    }
    // emitFinish uses the same queued signal as the final Finish, so a job's progress steps reach
    // the window in order and ahead of its result.
    const auto emitFinish = [this](std::function<void()> finish) { emit finished(std::move(finish)); };
    std::function<void()> finish = job(*database_, emitFinish);
    if (finish) emit finished(std::move(finish));
    return;
  } catch (const db::DbError& e) {
    // Only a lost connection is closed here; the next Run opens it again. Other database errors
    // keep the connection.
    if (e.lostConnection()) database_->Close();
    message = QString::fromStdString(e.what());
  } catch (const std::exception& e) {
    message = QString::fromStdString(e.what());
  }
  // The failure is wrapped as a Finish, so failed also runs on the owner's thread.
  if (failed) emit finished([failed, message] { failed(message); });
}

ReviewConnection::ReviewConnection(QObject* parent, DatabaseFactory factory) : QObject(parent) {
  std::unique_ptr<db::Database> database = factory ? factory() : std::make_unique<db::OdbcDatabase>();
  thread_ = new QThread;
  thread_->setObjectName("review-connection");
  worker_ = new ReviewConnectionWorker(std::move(database));
  worker_->moveToThread(thread_);
  // The worker goes with its thread; the thread goes once it has ended.
  connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
  // The context object is `this` and the connection is queued, so each Finish runs on the owner's
  // thread.
  connect(worker_, &ReviewConnectionWorker::finished, this, [](const std::function<void()>& finish) { finish(); },
          Qt::QueuedConnection);
  thread_->start();
}

ReviewConnection::~ReviewConnection() {
  // A running job ends on its own; what it hands back is dropped with us.
  disconnect(worker_, nullptr, this, nullptr);
  thread_->quit();
}

void ReviewConnection::SetConnectionText(const std::string& text) { text_ = text; }

void ReviewConnection::Post(Job job, Failed failed) {
  QMetaObject::invokeMethod(
      worker_, [worker = worker_, text = text_, job = std::move(job), failed = std::move(failed)] {
        worker->Run(text, job, failed);
      },
      Qt::QueuedConnection);
}

}  // namespace tavelo::app
