/*
 * Builds the three-page settings dialog (database connection, log tables, platform credentials)
 * and runs its steps. A step button's handler reads the fields on the window's thread. RunStep
 * then sends the database or platform work to a pool thread, and the closure that work returns
 * runs back on the window's thread. The workers reach the dialog's single database object through
 * a shared WizardShared: its mutex lets one step at a time use the connection, and its abort flag,
 * also handed to the transport, lets reject and the destructor cut an exchange short. Pages 2 and
 * 3 use the page-1 fields as last tested, kept in connection_, not the live edits. closed_,
 * closePending_ and saving_ decide whether a finished step's closure still runs and whether the
 * dialog closes after it.
 */
#include "app/settings/ConfigWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <mutex>

#include "app/util/PromptText.h"
#include "db/OdbcDatabase.h"
#include "engine/Preparation.h"
#include "model/SqlText.h"
#include "platform/UnitTaveloPharmacy.h"
#include "util/Numbers.h"

namespace tavelo::app {

// What the workers of one wizard share with it. A worker holds its own
// reference, so a step that outlives the window still has its connection.
struct WizardShared {
  std::mutex mutex;  // one step at a time on the connection
  std::unique_ptr<db::Database> database;
  OdbcOptions odbc;
  // Only a starting value: the constructor overwrites it from the agent options.
  int connectTimeoutSeconds = 15;
  TransportOptions transport;
  // A separate shared_ptr so the transport options can carry this same flag object, which the
  // constructor arranges; clearing or setting it here changes what the transport sees too.
  std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);
};

namespace {

// QString and std::string convert through UTF-8, so the Chinese texts of the core keep their
// characters both ways.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// Auto-default is switched off so that Enter in a field does not press a step button as an
// auto-default button in a QDialog would.
QPushButton* NewButton(const QString& caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

// A page's step button, at the foot of the page on the right.
QPushButton* AddStepButton(QVBoxLayout* layout, QWidget* page, const QString& caption, const char* name) {
  // The stretch takes the free height, pushing the button row below it to the foot of the page.
  layout->addStretch(1);
  QPushButton* button = NewButton(caption, page, name);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(button);
  layout->addLayout(buttons);
  return button;
}

// Returns the page and, through the layout reference, its vertical layout. The bold heading is
// named after the page, e.g. "TabSheet1Caption".
QWidget* NewPage(QStackedWidget* pages, const char* name, const QString& caption, QVBoxLayout*& layout) {
  auto* page = new QWidget(pages);
  page->setObjectName(name);
  layout = new QVBoxLayout(page);
  auto* heading = new QLabel(caption, page);
  heading->setObjectName(QString(name) + "Caption");
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  pages->addWidget(page);
  return page;
}

}  // namespace

TFrmConfig_tavelopushdata::TFrmConfig_tavelopushdata(QWidget* parent)
    : QDialog(parent), shared_(std::make_shared<WizardShared>()) {
  setObjectName("FrmConfig_tavelopushdata");
  setWindowTitle("系统设置");
  QFont font("宋体");
  font.setPixelSize(16);
  setFont(font);
  resize(627, 480);

  AgentOptions options;
  try {
    options = ReadAgentOptions();
  } catch (const std::exception&) {
    // An unreadable options section leaves the built-in defaults.
  }
  suggestedDbPassword_ = options.defaultDbPassword;
  shared_->odbc.sqlServerDriver = options.odbcDriver;
  shared_->connectTimeoutSeconds = options.dbConnectTimeoutSeconds;
  shared_->database = std::make_unique<db::OdbcDatabase>(options.dbConnectTimeoutSeconds);
  shared_->transport.connectTimeoutSeconds = options.httpConnectTimeoutSeconds;
  shared_->transport.transferTimeoutSeconds = options.httpTimeoutSeconds;
  shared_->transport.abort = shared_->abort;
  // The platform URL is used by the authorization step and the start date by the log-table step.
  const TTaveloPlatform platform = DefaultPlatform();
  platformUrl_ = platform.platformUrl;
  startDate_ = platform.startDate;

  auto* layout = new QVBoxLayout(this);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("RzPageControl1");
  layout->addWidget(pages_, 1);
  busyLabel_ = new QLabel(this);
  busyLabel_->setObjectName("busyLabel");
  layout->addWidget(busyLabel_);

  // Build order fixes the page indices 0, 1 and 2 that currentPage and the setCurrentIndex calls
  // of the step closures rely on.
  BuildPage1();
  BuildPage2();
  BuildPage3();
  pages_->setCurrentIndex(0);

  // On a freshly filled combo the index is already 0, so setCurrentIndex(0) need not emit a
  // change; the direct call applies the first kind's defaults. Connecting only afterwards keeps
  // that from running twice.
  edt_erpType->setCurrentIndex(0);
  edt_erpTypeChange();
  connect(edt_erpType, &QComboBox::currentIndexChanged, this, [this] { edt_erpTypeChange(); });
  connect(BtnDbName, &QPushButton::clicked, this, [this] { BtnDbNameClick(); });
  connect(BtnFirst, &QPushButton::clicked, this, [this] { BtnFirstClick(); });
  connect(BtnSecond, &QPushButton::clicked, this, [this] { BtnSecondClick(); });
  connect(BtnThree, &QPushButton::clicked, this, [this] { BtnThreeClick(); });
}

TFrmConfig_tavelopushdata::~TFrmConfig_tavelopushdata() {
  // A step still running ends as a failed exchange instead of holding on.
  shared_->abort->store(true);
}

void TFrmConfig_tavelopushdata::BuildPage1() {
  QVBoxLayout* layout = nullptr;
  QWidget* page = NewPage(pages_, "TabSheet1", "本地数据库", layout);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  edt_erpType = new QComboBox(page);
  edt_erpType->setObjectName("edt_erpType");
  edt_erpType->setMaxVisibleItems(16);
  for (const std::string& name : ErpKindNames()) edt_erpType->addItem(Q(name));
  form->addRow("GSP类型", edt_erpType);

  edt_dbType = NewEdit(page, "edt_dbType");
  edt_dbType->setReadOnly(true);
  form->addRow("类型", edt_dbType);
  edt_dbIp = NewEdit(page, "edt_dbIp");
  form->addRow("服务器地址", edt_dbIp);
  edt_dbPort = NewEdit(page, "edt_dbPort");
  // The port edit takes digits only.
  InstallIntegerKeyFilter(edt_dbPort);
  form->addRow("端口", edt_dbPort);
  edt_dbLoginType = new QCheckBox("Windows身份验证登录", page);
  edt_dbLoginType->setObjectName("edt_dbLoginType");
  form->addRow("", edt_dbLoginType);
  edt_dbUser = NewEdit(page, "edt_dbUser");
  form->addRow("数据登录名", edt_dbUser);
  edt_dbPwd = NewEdit(page, "edt_dbPwd");
  edt_dbPwd->setEchoMode(QLineEdit::Password);
  form->addRow("数据库密码", edt_dbPwd);

  edt_dbName = new QComboBox(page);
  edt_dbName->setObjectName("edt_dbName");
  edt_dbName->setEditable(true);
  edt_dbName->setInsertPolicy(QComboBox::NoInsert);
  BtnDbName = NewButton("数据库列表", page, "BtnDbName");
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(edt_dbName, 1);
  nameRow->addWidget(BtnDbName);
  form->addRow("数据库名", nameRow);

  // Display only: edt_erpTypeChange writes the chosen kind's initial database name here.
  edt_initDbname = NewEdit(page, "edt_initDbname");
  edt_initDbname->setReadOnly(true);
  edt_initDbname->setFrame(false);
  edt_initDbname->setEnabled(false);
  form->addRow("", edt_initDbname);

  BtnFirst = AddStepButton(layout, page, "测试并下一步", "BtnFirst");
}

void TFrmConfig_tavelopushdata::BuildPage2() {
  QVBoxLayout* layout = nullptr;
  QWidget* page = NewPage(pages_, "TabSheet2", "创建日志表", layout);
  auto* group = new QGroupBox("日志", page);
  group->setObjectName("logTables");
  auto* list = new QVBoxLayout(group);
  // One checked box per log table, named "log_" plus the table name. The group is disabled, so no
  // box can be unticked, and no step reads the boxes.
  for (const LogTableEntry& entry : LogTableList()) {
    auto* box = new QCheckBox(Q(entry.label), group);
    box->setObjectName(QString("log_") + entry.table);
    box->setChecked(true);
    list->addWidget(box);
  }
  group->setEnabled(false);
  layout->addWidget(group);
  BtnSecond = AddStepButton(layout, page, "创建并下一步", "BtnSecond");
}

void TFrmConfig_tavelopushdata::BuildPage3() {
  QVBoxLayout* layout = nullptr;
  QWidget* page = NewPage(pages_, "TabSheet3", "药房信息", layout);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  edt_clientId = NewEdit(page, "edt_clientId");
  form->addRow("ClientId", edt_clientId);
  edt_clientSecret = NewEdit(page, "edt_clientSecret");
  edt_clientSecret->setEchoMode(QLineEdit::Password);  // a secret stays off the screen
  form->addRow("密钥", edt_clientSecret);
  edt_pharmacyId = NewEdit(page, "edt_pharmacyId");
  form->addRow("UserId", edt_pharmacyId);
  edt_pharmacyName = NewEdit(page, "edt_pharmacyName");
  form->addRow("公司名称", edt_pharmacyName);
  edt_minuteCount = NewEdit(page, "edt_minuteCount");
  InstallIntegerKeyFilter(edt_minuteCount);
  form->addRow("定时分钟", edt_minuteCount);
  edt_grantType = NewEdit(page, "edt_grantType");
  // Filled from the kind defaults by edt_erpTypeChange; not user-editable.
  edt_grantType->setReadOnly(true);
  form->addRow("类型", edt_grantType);
  BtnThree = AddStepButton(layout, page, "保存完成", "BtnThree");
}

int TFrmConfig_tavelopushdata::currentPage() const { return pages_->currentIndex(); }

// An empty combo (index -1) counts as index 0. Ordinal 0 means no kind: the type and initial name
// go blank, and the database list is kept. Any other kind clears the list. In both cases the typed
// database name and every connection field are reset to the kind's defaults, discarding what was
// typed. Windows login can be ticked only for a SQL Server dialect.
void TFrmConfig_tavelopushdata::edt_erpTypeChange() {
  const int index = edt_erpType->currentIndex() < 0 ? 0 : edt_erpType->currentIndex();
  const TTaveloErp erp = GetErpKind(index);
  const SetupFields defaults = KindDefaults(index, suggestedDbPassword_);
  const bool chosen = erp.ordinal != 0;
  const bool sqlServer = DialectOf(erp.dbType) == Dialect::MsSql;

  edt_dbType->setText(chosen ? Q(erp.dbType) : QString());
  edt_initDbname->setText(chosen ? Q(erp.initDbName) : QString());
  if (chosen) edt_dbName->clear();
  edt_dbName->setEditText(QString());
  edt_dbIp->setText(Q(defaults.dbIp));
  edt_dbPort->setText(Q(defaults.dbPort));
  edt_dbLoginType->setChecked(defaults.windowsAuth);
  edt_dbLoginType->setEnabled(sqlServer);
  edt_dbUser->setText(Q(defaults.dbUser));
  edt_dbPwd->setText(Q(defaults.dbPwd));
  edt_grantType->setText(Q(defaults.grantType));
  // The platform fields belong to the kind's database: emptied.
  SetPlatformFields(defaults);
}

void TFrmConfig_tavelopushdata::SetPlatformFields(const SetupFields& fields) {
  edt_clientId->setText(Q(fields.clientId));
  edt_clientSecret->setText(Q(fields.clientSecret));
  edt_pharmacyId->setText(Q(fields.pharmacyId));
  edt_pharmacyName->setText(Q(fields.pharmacyName));
  edt_minuteCount->setText(Q(fields.minuteCount));
}

// Page-1 edits plus the page-3 edits overlaid by PlatformFieldsOver. The database name is the
// combo's current text, so a typed name counts as well as a listed one.
SetupFields TFrmConfig_tavelopushdata::Fields() const {
  SetupFields f;
  f.erpIndex = edt_erpType->currentIndex() < 0 ? 0 : edt_erpType->currentIndex();
  f.dbIp = S(edt_dbIp->text());
  f.dbPort = S(edt_dbPort->text());
  f.windowsAuth = edt_dbLoginType->isChecked();
  f.dbUser = S(edt_dbUser->text());
  f.dbPwd = S(edt_dbPwd->text());
  f.dbName = S(edt_dbName->currentText());
  return PlatformFieldsOver(f);
}

// Takes the fields by value and overwrites only the platform part, grant type included, from page
// 3.
SetupFields TFrmConfig_tavelopushdata::PlatformFieldsOver(SetupFields f) const {
  f.clientId = S(edt_clientId->text());
  f.clientSecret = S(edt_clientSecret->text());
  f.pharmacyId = S(edt_pharmacyId->text());
  f.pharmacyName = S(edt_pharmacyName->text());
  f.minuteCount = S(edt_minuteCount->text());
  f.grantType = S(edt_grantType->text());
  return f;
}

void TFrmConfig_tavelopushdata::Prefill(const LocalSettings& settings, bool, bool) {
  // The upload and success-log switches change nothing here: the core's
  // authorization writes its day-log lines itself.
  long long ordinal = 0;
  // A non-number falls to 0, and so does a number outside 0..kErpKindCount-1. For example " 3 " is
  // trimmed to 3, while "-1" or "abc" give 0, the no-kind entry.
  if (!ParseWholeNumber(Trim(settings.erpTypeId), ordinal)) ordinal = 0;
  const int index = GetErpKind(ordinal >= 0 && ordinal < kErpKindCount ? static_cast<int>(ordinal) : 0).ordinal;
  {
    // The blocker keeps the connected handler from running, so the kind defaults are applied
    // exactly once, by the next line, before the stored values overwrite them.
    const QSignalBlocker block(edt_erpType);
    edt_erpType->setCurrentIndex(index);
  }
  edt_erpTypeChange();
  edt_dbIp->setText(Q(settings.dbIp));
  edt_dbPort->setText(Q(settings.dbPort));
  edt_dbUser->setText(Q(settings.dbUser));
  edt_dbPwd->setText(Q(settings.dbPwd));
  edt_dbName->setEditText(Q(settings.dbName));
  // A stored login type of "0" ticks Windows authentication; any other value leaves it unticked.
  edt_dbLoginType->setChecked(settings.dbLoginType == "0");
  // The platform fields stay as the kind change left them, empty: only
  // "创建并下一步" reads them, from the database page 1 was tested on, so
  // no credential carries over from one database to another.
}

LocalSettings TFrmConfig_tavelopushdata::SavedSettings() const {
  // After a successful save this returns the fields as saved, with the company name the platform
  // returned, not whatever the edits hold by then.
  return LocalSettingsOf(saved_ ? savedFields_ : Fields());
}

void TFrmConfig_tavelopushdata::RunStep(const QString& busyText, std::function<std::function<void()>()> work) {
  SetBusy(busyText);
  using Finish = std::function<void()>;
  // The watcher is a child of the dialog, and its finished signal is delivered on the dialog's
  // thread, which is where the returned closure runs.
  auto* watcher = new QFutureWatcher<Finish>(this);
  connect(watcher, &QFutureWatcher<Finish>::finished, this, [this, watcher] {
    watcher->deleteLater();
    const Finish finish = watcher->result();
    // SetIdle comes first: it re-enables the pages and clears saving_, so the closure may start
    // another step and a later reject closes at once.
    SetIdle();
    // closed_ means accept or reject has already happened; the closure, which touches widgets and
    // may ask questions, is then dropped.
    if (!closed_ && finish) finish();
    // Set by reject during the save. Now that the step is over, the base reject closes the window;
    // the override would only re-check state.
    if (closePending_ && !closed_) {
      closed_ = true;
      QDialog::reject();
    }
    // Emitted whether or not the closure ran.
    emit stepFinished();
  });
  watcher->setFuture(QtConcurrent::run([this, work = std::move(work)]() -> Finish {
    // Any std::exception thrown by the work becomes a warning closure, so each step ends on the
    // window's thread the same way.
    try {
      return work();
    } catch (const std::exception& e) {
      const QString text = Q(e.what());
      return [this, text] { Message(text); };
    }
  }));
}

void TFrmConfig_tavelopushdata::SetBusy(const QString& text) {
  busy_ = true;
  // The step buttons live on the pages, so disabling the pages keeps a second step from starting
  // while one runs.
  pages_->setEnabled(false);
  busyLabel_->setText(text);
  setCursor(Qt::BusyCursor);
}

void TFrmConfig_tavelopushdata::SetIdle() {
  busy_ = false;
  saving_ = false;
  pages_->setEnabled(true);
  busyLabel_->clear();
  unsetCursor();
}

void TFrmConfig_tavelopushdata::Message(const QString& text, const QString& detail, bool error) {
  // Warning icon unless error is false. exec runs a nested event loop until OK is pressed.
  if (closePending_) return;  // the user has asked to close; no more questions
  QMessageBox box(error ? QMessageBox::Warning : QMessageBox::Information, windowTitle(), text, QMessageBox::Ok,
                  this);
  box.setObjectName("wizardMessage");
  if (!detail.isEmpty()) box.setInformativeText(detail);
  box.exec();
}

void TFrmConfig_tavelopushdata::FocusField(SetupField field) {
  if (field == SetupField::None) return;
  // Works because the widgets carry object names; a field name with no matching child focuses
  // nothing.
  if (auto* widget = findChild<QWidget*>(SetupFieldName(field))) widget->setFocus();
}

void TFrmConfig_tavelopushdata::Refuse(const SetupCheck& check, const QString& detail) {
  Message(Q(check.message), detail);
  FocusField(check.field);
}

void TFrmConfig_tavelopushdata::BtnDbNameClick() {
  const SetupFields fields = Fields();
  const SetupCheck check = CheckDatabaseListFields(fields);
  if (!check.ok()) return Refuse(check);
  auto shared = shared_;
  // The fields were copied on the window's thread, because the worker must not read widgets.
  RunStep("正在读取数据库列表，请稍候……", [this, shared, fields]() -> std::function<void()> {
    DatabaseList list;
    {
      const std::lock_guard lock(shared->mutex);
      list = ListDatabases(*shared->database, fields, shared->odbc);
    }
    return [this, list] {
      if (!list.check.ok()) return Refuse(list.check, Q(list.detail));
      const QString typed = edt_dbName->currentText();
      edt_dbName->clear();
      for (const std::string& name : list.names) edt_dbName->addItem(Q(name));
      // Text typed before the list came back is kept. With no typed text and a non-empty list, the
      // combo shows the first name, as adding the first item to an empty combo selects it.
      if (!typed.isEmpty() || list.names.empty()) edt_dbName->setEditText(typed);
      // A notice from the listing is shown as information, not as a warning.
      if (!list.notice.empty()) Message(Q(list.notice), QString(), false);
    };
  });
}

void TFrmConfig_tavelopushdata::BtnFirstClick() {
  const SetupFields fields = Fields();
  const SetupCheck check = CheckConnectionFields(fields);
  if (!check.ok()) return Refuse(check);
  auto shared = shared_;
  RunStep("正在连接数据库，请稍候……", [this, shared, fields]() -> std::function<void()> {
    std::string detail;
    SetupCheck result;
    {
      const std::lock_guard lock(shared->mutex);
      result = TestConnection(*shared->database, fields, shared->odbc, &detail);
    }
    return [this, fields, result, detail] {
      if (!result.ok()) return Refuse(result, Q(detail));
      // Snapshot of the tested fields, page-3 values included. Later page-1 edits do not reach
      // pages 2 and 3 until they are tested again.
      connection_ = fields;
      pages_->setCurrentIndex(1);
      BtnSecond->setFocus();
    };
  });
}

void TFrmConfig_tavelopushdata::BtnSecondClick() {
  // What the settings table holds replaces the fields; keys it lacks leave
  // them as they are.
  const SetupFields current = PlatformFieldsOver(connection_);
  auto shared = shared_;
  const std::string startDate = startDate_;
  RunStep("正在创建日志表，请稍候……", [this, shared, current, startDate]() -> std::function<void()> {
    // Held for the whole worker, across preparation and the settings read, and released when the
    // lambda returns.
    const std::lock_guard lock(shared->mutex);
    PreparationReport report;
    try {
      report = PrepareSetupDatabase(*shared->database, current, startDate);
    } catch (const std::exception& e) {
      // The MySQL column-work procedure: the wizard stays on this page.
      const QString text = Q(e.what());
      return [this, text] { Message(text); };
    }
    // Table and source errors do not stop the step: they are listed in one message and the wizard
    // still moves on to page 3.
    QStringList problems;
    for (const std::string& error : report.tableErrors) problems << Q(error);
    if (!report.sourceError.empty()) problems << Q(report.sourceError);
    SetupFields stored = current;
    try {
      LoadStoredSettings(*shared->database, current, stored, false);
    } catch (const std::exception& e) {
      const QString text = Q(e.what());
      return [this, text] { Message(text); };
    }
    return [this, problems, stored] {
      if (!problems.isEmpty())
        Message("部分日志表或标记列未能创建（已写入错误日志）：", problems.join("\n"));
      SetPlatformFields(stored);
      pages_->setCurrentIndex(2);
      edt_pharmacyId->setFocus();
    };
  });
}

void TFrmConfig_tavelopushdata::BtnThreeClick() {
  // Built on the tested connection, not the live page-1 edits, so the settings are saved to the
  // database that pages 1 and 2 used.
  SetupFields fields = PlatformFieldsOver(connection_);
  const SetupCheck check = CheckCredentialFields(fields);
  if (!check.ok()) return Refuse(check);
  // The corrected minute count is shown back in the edit before the exchange starts.
  fields.minuteCount = CorrectMinuteCount(fields.minuteCount);
  edt_minuteCount->setText(Q(fields.minuteCount));

  // saving_ makes reject take the cancel path. The abort flag is cleared so that only a cancel
  // during this step aborts it.
  saving_ = true;
  shared_->abort->store(false);
  auto shared = shared_;
  const std::string platformUrl = platformUrl_;
  RunStep("正在获取授权并保存，请稍候……", [this, shared, fields, platformUrl]() mutable -> std::function<void()> {
    // A copy taken on the worker, which carries the shared abort flag. Each GetToken call that
    // Authorize makes uses it by reference.
    const TransportOptions transport = shared->transport;
    const Authorization auth =
        Authorize(platformUrl, fields, [&transport](const std::string& baseUrl, const std::string& clientId,
                                                    const std::string& clientSecret, const std::string& grantType,
                                                    const std::string& grantValue) {
          return GetToken(baseUrl, clientId, clientSecret, grantType, grantValue, transport);
        });
    // A refusal shows the platform's message. An abort after acceptance gives an empty text, and
    // while a close is pending Message shows nothing. Nothing is saved in either case. A cancel
    // arriving after this check no longer stops the save.
    if (!auth.accepted || shared->abort->load()) {
      const QString text = Q(auth.accepted ? std::string() : auth.message);
      return [this, text] { Message(text); };
    }
    // The name the platform returns replaces the typed one, and the closure shows it even when the
    // save fails.
    fields.pharmacyName = auth.companyName;
    std::string error;
    try {
      // The lock covers only the save, so the connection is not held during the platform exchange.
      const std::lock_guard lock(shared->mutex);
      SaveSettingsTable(*shared->database, fields);
    } catch (const std::exception& e) {
      error = e.what();
      // An exception with an empty text still needs a non-empty error, since the closure treats an
      // empty error as success.
      if (error.empty()) error = "保存失败";
    }
    return [this, fields, error] {
      edt_pharmacyName->setText(Q(fields.pharmacyName));
      if (!error.empty()) return Message(Q(error));
      saved_ = true;
      savedFields_ = fields;
      // closed_ keeps RunStep from also calling reject when a close was pending: a save that
      // succeeded while a cancel was pending still ends in accept.
      closed_ = true;
      accept();
    };
  });
}

void TFrmConfig_tavelopushdata::reject() {
  // Only the authorization and save step defers closing. During any other step the window closes
  // at once, the worker runs on with its shared state, and closed_ drops the step's closure.
  if (saving_) {
    // The platform exchange is cut short; the window closes when the step
    // has ended, saved or not.
    closePending_ = true;
    shared_->abort->store(true);
    busyLabel_->setText("正在取消……");
    return;
  }
  closed_ = true;
  QDialog::reject();
}

}  // namespace tavelo::app
