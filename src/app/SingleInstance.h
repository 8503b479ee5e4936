// One running copy per user and program home. The first start listens on a
// local socket; a later start asks it to show its window and ends.
#pragma once

#include <QLockFile>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

namespace tavelo::app {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // key: what makes two starts "the same program" (user and home); see KeyFor.
  explicit SingleInstance(const QString& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Outcome {
    First,       // this process is the one that runs; activated() follows later starts
    HandedOver,  // another copy runs and was asked to show itself
    NoAnswer,    // another copy holds the lock but did not answer
  };
  // Takes the lock or hands over to the holder. Waits at most a few seconds
  // for a copy that is still starting.
  Outcome Claim();

  // The key of the current user and this program home.
  static QString KeyFor(const std::filesystem::path& home);
  // Where the running copy of key listens.
  static QString ServerPath(const QString& key);

 signals:
  // A later start asked this copy to show its window.
  void activated();

 private:
  void OnConnection();
  bool Listen();
  bool HandOver();

  QString key_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
};

}  // namespace tavelo::app
