// The settings window: ERP kind and database, log store, platform
// credentials. Every step that reaches the database or the platform runs on
// a worker thread with the wizard's own connection; the window stays live
// and shows that it is busy.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "config/Settings.h"
#include "engine/Setup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tavelo::app {

struct WizardShared;

class TFrmConfig_tavelopushdata : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmConfig_tavelopushdata(QWidget* parent = nullptr);
  ~TFrmConfig_tavelopushdata() override;

  // The stored connection settings, as the main window hands them over
  // before showing: the ERP kind at list position erpTypeId with its change
  // handling, then the connection fields. The platform fields stay empty
  // until "创建并下一步" reads the settings table of the tested database.
  void Prefill(const LocalSettings& settings, bool uploadEnabled, bool logSuccess);

  // True only after the platform accepted the credentials and the settings
  // table was written.
  bool saved() const { return saved_; }
  // The connection keys for bin/FormLayout.ini, as saved.
  LocalSettings SavedSettings() const;

  // A step is running on its worker.
  bool busy() const { return busy_; }
  int currentPage() const;

 signals:
  // A background step has ended and its outcome is on the screen (tests).
  void stepFinished();

 public slots:
  // Esc and the close button: nothing is saved. While the credentials are
  // being authorized and saved, the exchange is aborted and the window
  // closes when that step has ended (saved() then tells what happened).
  void reject() override;

 private:
  void BuildPage1();
  void BuildPage2();
  void BuildPage3();
  void edt_erpTypeChange();
  void BtnDbNameClick();
  void BtnFirstClick();
  void BtnSecondClick();
  void BtnThreeClick();

  // Runs work on a worker thread; the function it returns is then run on
  // the window's thread, unless the window has been closed meanwhile.
  void RunStep(const QString& busyText, std::function<std::function<void()>()> work);
  SetupFields Fields() const;
  SetupFields PlatformFieldsOver(SetupFields fields) const;
  void SetBusy(const QString& text);
  void SetIdle();
  void Refuse(const SetupCheck& check, const QString& detail = QString());
  void Message(const QString& text, const QString& detail = QString(), bool error = true);
  void FocusField(SetupField field);
  void SetPlatformFields(const SetupFields& fields);

  QStackedWidget* pages_ = nullptr;
  QComboBox* edt_erpType = nullptr;
  QLineEdit* edt_dbType = nullptr;
  QLineEdit* edt_dbIp = nullptr;
  QLineEdit* edt_dbPort = nullptr;
  QCheckBox* edt_dbLoginType = nullptr;
  QLineEdit* edt_dbUser = nullptr;
  QLineEdit* edt_dbPwd = nullptr;
  QComboBox* edt_dbName = nullptr;
  QPushButton* BtnDbName = nullptr;
  QLineEdit* edt_initDbname = nullptr;
  QPushButton* BtnFirst = nullptr;
  QPushButton* BtnSecond = nullptr;
  QLineEdit* edt_clientId = nullptr;
  QLineEdit* edt_clientSecret = nullptr;
  QLineEdit* edt_pharmacyId = nullptr;
  QLineEdit* edt_pharmacyName = nullptr;
  QLineEdit* edt_minuteCount = nullptr;
  QLineEdit* edt_grantType = nullptr;
  QPushButton* BtnThree = nullptr;
  QLabel* busyLabel_ = nullptr;

  // The connection and cancel flag the workers share with the window; a
  // worker still running when the window goes keeps them alive.
  std::shared_ptr<WizardShared> shared_;
  std::string suggestedDbPassword_;
  std::string platformUrl_;
  std::string startDate_;
  SetupFields connection_;  // page 1 as tested: the connection of pages 2 and 3
  bool saved_ = false;
  bool closed_ = false;
  bool busy_ = false;
  bool saving_ = false;       // the authorization and save step is running
  bool closePending_ = false;  // asked to close while saving
  SetupFields savedFields_;
};

}  // namespace tavelo::app
