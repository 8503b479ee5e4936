// The main window: seven review tabs, the status bar, the tray icon and the
// function keys. The push engine runs on its own thread (EngineHost); the
// window only sends it requests and shows what it reports.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTabWidget>
#include <vector>

#include "app/TrayIcon.h"
#include "app/engine/EngineWorker.h"
#include "app/review/ReviewTabs.h"
#include "config/Settings.h"
#include "platform/TaveloPlatform.h"

class QMessageBox;

namespace tavelo::app {

// "【Tavelo推送数据V1.0.2】": the application title, also the caption of its message boxes.
QString ApplicationTitle();

class TFrmMain_tavelopushdata : public QMainWindow {
  Q_OBJECT
 public:
  // FormCreate up to the start-up sequence: tabs, local settings, column
  // widths, status bar, tray menu. Nothing reaches the database yet.
  explicit TFrmMain_tavelopushdata(QWidget* parent = nullptr);
  ~TFrmMain_tavelopushdata() override;

  // The rest of FormCreate: the tray icon (or, where the desktop has none,
  // the window itself) and the start-up sequence on the engine's thread.
  void Start();

  // FormKeyDown for F1, F2 and F12; other keys are ignored.
  void FormKeyDown(int key);
  // A later start of the program asked for the window: maximised, on top.
  void ShowFromOtherStart();

  // Tray icon and menu.
  void N1Click();  // show
  void N2Click();  // hide
  void N3Click();  // quit: settings written, engine stopped, then ended()

  EngineHost* engine() const { return engine_; }
  TrayIcon* tray() const { return tray_; }
  const LocalSettings& localSettings() const { return local_; }
  const QString& versionText() const { return versionText_; }
  bool trayMode() const { return trayMode_; }
  bool quitting() const { return quitting_; }
  ReviewTab* reviewTab(ReviewTabKind kind) const { return tabs_[static_cast<int>(kind)]; }
  // Documents held, as the status bar and the tray show them.
  int heldCount() const { return heldCount_; }
  // The held documents' window (status bar field, tray menu).
  void HeldWindow();

 signals:
  // N3 (or the version window's end) has stopped the engine: the program may end.
  void ended();
  // The settings window closed; saved tells whether the engine is reloading.
  void settingsClosed(bool saved);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildStatusField(QLabel*& value, const QString& name, const QString& label, const QString& caption,
                            int key, bool red = false);
  void BuildStatusBar();
  void FormClose();
  // The seven grids' widths; a failure is said in RzFieldStatusMsg and the error day log.
  void SaveWidths();
  void HideToTray();
  void ShowWindow();
  void SystemSettings();  // F1
  void ImmediateUpload();  // F2
  void VersionWindow();  // F12
  void PreviewWindow();  // what the next cycle would send
  bool AskPassword(const QString& title, const std::string& md5Hex);
  void ShowError(const QString& message);
  void OnStatusText(int field, const QString& text);
  void OnInitialLoadStarted();
  void OnLoaded(const EngineState& state);
  void OnHeldCount(int count);

  // State of the window.
  LocalSettings local_;  // erpTypeId, dbLoginType, dbIp, dbPort, dbUser, dbPwd, dbName
  TTaveloPlatform platform_;
  bool shownOnce_ = false;
  bool uploadEnabled_ = true;
  bool logSuccess_ = true;
  const QString versionText_ = QStringLiteral("20200717.20");
  const int reviewRowLimit_ = 5000;
  bool trayMode_ = false;
  bool keyBusy_ = false;
  bool quitting_ = false;

  QTabWidget* RzPageControl1 = nullptr;
  std::vector<ReviewTab*> tabs_;
  QLabel* RzFieldStatus2 = nullptr;
  QLabel* RzFieldStatus3 = nullptr;
  QLabel* RzFieldStatusVersion = nullptr;
  QLabel* RzFieldStatus1 = nullptr;
  QLabel* RzFieldStatusMsg = nullptr;
  QLabel* RzFieldStatusTime = nullptr;
  QLabel* FieldHeld = nullptr;
  int heldCount_ = 0;
  TrayIcon* tray_ = nullptr;
  EngineHost* engine_ = nullptr;
  QPointer<QMessageBox> errorBox_;
};

}  // namespace tavelo::app
