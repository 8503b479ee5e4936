// Helpers for the desktop dialogs' tests: answering the message boxes they
// raise, waiting on the event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace tavelo::testing {

// Answers every message box that comes up while it lives, recording its
// texts in order.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;
  void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }

  QStringList texts;
  QStringList details;  // informative texts
  QStringList titles;

 private:
  void Poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      texts << box->text();
      details << box->informativeText();
      titles << box->windowTitle();
      if (QAbstractButton* button = box->button(answer_)) button->click();
      else box->reject();
    }
  }

  QMessageBox::StandardButton answer_;
  QTimer timer_;
};

// Runs the event loop until ready() holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& ready, int milliseconds = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!ready()) {
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

}  // namespace tavelo::testing
