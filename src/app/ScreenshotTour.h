// Pictures of the program's own windows, for the documentation: with
// TAVELO_DESKTOP_SCREENSHOTS=DIR the program pushes once (F2), then opens
// the F1 prompt, each page of the settings window and the version window,
// saves each as a PNG in DIR (QWidget::grab) and quits. Nothing is saved
// in the settings window.
#pragma once

#include <QDir>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

namespace tavelo::app {

class TFrmMain_tavelopushdata;

class ScreenshotTour : public QObject {
  Q_OBJECT
 public:
  ScreenshotTour(TFrmMain_tavelopushdata* window, const QString& folder);
  // Starts the tour once the start-up sequence has authorized.
  void Run();
  bool failed() const { return failed_; }

 private:
  // A step is polled until it returns true, at most limitMs.
  struct Step {
    QString what;
    int limitMs;
    std::function<bool()> poll;
  };
  void Add(const QString& what, int limitMs, std::function<bool()> poll);
  void Poll();
  void Fail(const QString& why);
  bool Save(QWidget* widget, const QString& name);
  QWidget* Modal(const char* className) const;

  TFrmMain_tavelopushdata* window_;
  QDir folder_;
  QTimer timer_;
  std::deque<Step> steps_;
  qint64 stepStarted_ = 0;
  qint64 mark_ = 0;  // a moment the current step waits from
  bool authorized_ = false;
  int cyclesEnded_ = 0;
  bool searched_ = false;
  bool polling_ = false;
  bool failed_ = false;
};

}  // namespace tavelo::app
