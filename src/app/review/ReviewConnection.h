// A review tab's own database connection, on a thread of its own so that the
// window never waits on the database. Jobs run there one after another in
// the order they were posted; what a job hands back runs on the window's
// thread, and only while the owner still exists.
#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <string>

#include "db/Database.h"

namespace tavelo::app {

// Lives on the connection's thread and owns the database.
class ReviewConnectionWorker : public QObject {
  Q_OBJECT
 public:
  explicit ReviewConnectionWorker(std::unique_ptr<db::Database> database) : database_(std::move(database)) {}
  ~ReviewConnectionWorker() override;
  void Run(const std::string& text, const std::function<std::function<void()>(
                                        db::Database&, const std::function<void(std::function<void()>)>&)>& job,
           const std::function<void(const QString&)>& failed);

 signals:
  void finished(std::function<void()> finish);

 private:
  std::unique_ptr<db::Database> database_;
  std::string openText_;
};

class ReviewConnection : public QObject {
  Q_OBJECT
 public:
  using DatabaseFactory = std::function<std::unique_ptr<db::Database>()>;
  // Runs on the window's thread.
  using Finish = std::function<void()>;
  // Runs on the connection's thread with the open database. emit hands a
  // Finish to the window's thread at once (progress of a long job).
  using Job = std::function<Finish(db::Database& database, const std::function<void(Finish)>& emit)>;
  using Failed = std::function<void(const QString& message)>;

  // The default factory makes an ODBC connection.
  explicit ReviewConnection(QObject* parent = nullptr, DatabaseFactory factory = {});
  ~ReviewConnection() override;

  // Where the next job connects; an open connection to another place is
  // closed first.
  void SetConnectionText(const std::string& text);
  // Opens the connection when it is closed, then runs the job; a database
  // error (the driver's message) goes to failed on the window's thread, and a
  // lost connection is opened again by the next job.
  void Post(Job job, Failed failed);

 private:
  QThread* thread_;
  ReviewConnectionWorker* worker_;
  std::string text_;
};

}  // namespace tavelo::app
