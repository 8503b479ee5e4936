// The notification-area icon with its menu (N1 show, N2 hide, N3 quit).
#pragma once

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace tavelo::app {

// The program's icon (window, tray).
QIcon ProgramIcon();

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  explicit TrayIcon(QObject* parent = nullptr);

  // Whether the desktop has a notification area at all.
  static bool Available();

  // AddTrayIcon: shows the icon (again: no effect).
  void Add();
  // RemoveTrayIcon.
  void Remove();
  bool IsShown() const { return icon_.isVisible(); }

  QMenu* TrayPopMenu() { return &menu_; }
  QAction* N1() { return n1_; }
  QAction* N2() { return n2_; }
  QAction* N3() { return n3_; }
  QAction* Preview() { return preview_; }
  QAction* Held() { return held_; }
  // Documents held: a warning icon and tool tip while there are any.
  void SetHeldCount(int count);
  int heldCount() const { return heldCount_; }

 signals:
  void showRequested();  // double click, N1
  void hideRequested();  // single left click, N2
  void quitRequested();  // N3
  void previewRequested();  // what the next cycle would send
  void heldRequested();     // the held documents

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  QMenu menu_;
  QAction* n1_;
  QAction* n2_;
  QAction* n3_;
  QAction* preview_;
  QAction* held_;
  int heldCount_ = 0;
  QSystemTrayIcon icon_;
};

}  // namespace tavelo::app
