// The preview window: what the next cycle would send, per upload, and on
// demand the exact body of one. The preview runs on a pool thread over a
// connection of its own, so neither the window nor an upload waits for it.
#pragma once

#include <QDialog>
#include <QFutureWatcher>

#include "config/Settings.h"
#include "engine/Preview.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace tavelo::app {

class TFrmPreview : public QDialog {
  Q_OBJECT
 public:
  // local: the connection settings the window holds.
  explicit TFrmPreview(const LocalSettings& local, QWidget* parent = nullptr);
  ~TFrmPreview() override;

  bool busy() const { return watcher_.isRunning(); }
  const PreviewOutcome& outcome() const { return outcome_; }

 signals:
  void previewFinished(bool ok);

 public slots:
  void Refresh();
  void ShowBody();

 private:
  void OnFinished();

  // What the pool thread hands back: the outcome, or the error's text.
  struct Result {
    PreviewOutcome outcome;
    QString error;
  };

  LocalSettings local_;
  PreviewOutcome outcome_;
  QFutureWatcher<Result> watcher_;
  QLabel* status_;
  QTableWidget* table_;
  QPlainTextEdit* body_;
  QPushButton* refresh_;
  QPushButton* show_;
};

}  // namespace tavelo::app
