// The held documents: what the platform refused alone, with its reason, and
// their release behind the upload password. The list and the release run on
// a pool thread over a connection of their own, never on the window's.
#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <QString>
#include <functional>
#include <vector>

#include "config/Settings.h"
#include "engine/HeldDocuments.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace tavelo::app {

class TFrmHeld : public QDialog {
  Q_OBJECT
 public:
  // local: the connection settings the window holds; askPassword: the
  // upload password's prompt, true when it was right.
  TFrmHeld(const LocalSettings& local, std::function<bool()> askPassword, QWidget* parent = nullptr);
  ~TFrmHeld() override;
  bool busy() const { return watcher_.isRunning(); }
  const std::vector<HeldDocument>& held() const { return held_; }

 signals:
  // After every load: how many are held (-1: the list could not be read).
  void heldLoaded(int count);

 public slots:
  void Refresh();
  void ReleaseSelected();
  void ReleaseAll();

 private:
  struct Result {
    std::vector<HeldDocument> held;
    QString error;
    QString done;  // what a release did
  };
  // Releases codes (all when empty and releaseAll), then lists, on a pool thread.
  void Run(std::vector<std::string> codes, bool releaseAll);
  void OnFinished();

  LocalSettings local_;
  std::function<bool()> askPassword_;
  std::vector<HeldDocument> held_;
  QFutureWatcher<Result> watcher_;
  QLabel* status_;
  QTableWidget* table_;
  QPushButton* refresh_;
  QPushButton* release_;
  QPushButton* releaseAll_;
};

}  // namespace tavelo::app
