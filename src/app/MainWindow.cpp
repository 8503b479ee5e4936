/*
 * The main window holds seven review tabs, a status bar whose fields double as function keys, a
 * tray icon, and an EngineHost whose worker reports status, loads, errors and held counts through
 * signals. F1, F2 and F12 arrive from application-wide shortcuts or from field clicks and pass one
 * at a time through FormKeyDown, each behind a password read from the agent options. quitting_ is
 * set once by N3Click and makes most handlers return early, so nothing new opens during shutdown.
 * Start must be called after construction: it chooses the tray mode and starts the engine with the
 * settings read in the constructor.
 */
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <functional>

#include "app/HeldDialog.h"
#include "app/PreviewDialog.h"
#include "app/VersionDialog.h"
#include "app/settings/ConfigWizard.h"
#include "app/util/PromptText.h"
#include "config/GridWidths.h"
#include "util/DayLog.h"

namespace tavelo::app {

namespace {

// Caption i belongs to ReviewTabKind i and to the tab named TabSheet(i+1).
const char* const kTabCaptions[] = {"药品目录", "药品入库", "药品销售", "销售退货", "入库退货", "药品库存", "药房目录"};
constexpr int kPharmacyTab = 6;  // TabSheet7, business mode only

const QString kWrongPassword = QStringLiteral("密码错误！或退出重新登录");

// A status-bar field that acts as a function key when clicked.
class ClickableField : public QFrame {
 public:
  // Holds the action to run. A field built without an action does nothing when clicked.
  ClickableField(std::function<void()> onClick, QWidget* parent) : QFrame(parent), onClick_(std::move(onClick)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Only a left-button release inside the field counts, so pressing and then dragging off the
    // field cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

QString ApplicationTitle() { return QStringLiteral("【Tavelo推送数据V1.0.2】"); }

TFrmMain_tavelopushdata::TFrmMain_tavelopushdata(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("FrmMain_tavelopushdata"));
  setWindowTitle(QStringLiteral("Tavelo推送数据"));
  setWindowIcon(ProgramIcon());
  resize(1100, 700);

  // The review tabs (their grids and filters are their own), TabSheet7
  // hidden, TabSheet1 active.
  RzPageControl1 = new QTabWidget(this);
  RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
  // Tab i is created with kind i. The order of kTabCaptions and the kind enum must therefore
  // match.
  for (int i = 0; i < 7; ++i) {
    auto* tab = new ReviewTab(static_cast<ReviewTabKind>(i), RzPageControl1);
    tab->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
    RzPageControl1->addTab(tab, QString::fromUtf8(kTabCaptions[i]));
    connect(tab, &ReviewTab::statusMessage, this, [this](const QString& text) { RzFieldStatusMsg->setText(text); });
    tabs_.push_back(tab);
  }
  RzPageControl1->tabBar()->setTabTextColor(kPharmacyTab, Qt::red);  // the pharmacies' caption is red
  RzPageControl1->setTabVisible(kPharmacyTab, false);
  RzPageControl1->setCurrentIndex(0);
  setCentralWidget(RzPageControl1);

  BuildStatusBar();

  // A failure reading the settings only shows an error. The window is still built, and local_
  // keeps its default values.
  try {
    local_ = ReadLocalSettings();
    for (ReviewTab* tab : tabs_) tab->LoadWidths();
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
  }

  // Function keys wherever the focus is in the program's windows (a modal
  // window of this program keeps them to itself).
  for (int key : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F12}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    // Application-wide, so the keys also work while a non-modal window of the program, such as the
    // error box, has focus.
    shortcut->setContext(Qt::ApplicationShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, key] { FormKeyDown(key); });
  }

  tray_ = new TrayIcon(this);
  connect(tray_, &TrayIcon::showRequested, this, &TFrmMain_tavelopushdata::N1Click);
  connect(tray_, &TrayIcon::hideRequested, this, &TFrmMain_tavelopushdata::N2Click);
  connect(tray_, &TrayIcon::quitRequested, this, &TFrmMain_tavelopushdata::N3Click);
  connect(tray_, &TrayIcon::previewRequested, this, &TFrmMain_tavelopushdata::PreviewWindow);
  connect(tray_, &TrayIcon::heldRequested, this, &TFrmMain_tavelopushdata::HeldWindow);

  // A child of the window, so it is destroyed with the window.
  engine_ = new EngineHost(this);
  EngineWorker* worker = engine_->worker();
  connect(worker, &EngineWorker::statusText, this, &TFrmMain_tavelopushdata::OnStatusText);
  connect(worker, &EngineWorker::initialLoadStarted, this, &TFrmMain_tavelopushdata::OnInitialLoadStarted);
  connect(worker, &EngineWorker::loaded, this, &TFrmMain_tavelopushdata::OnLoaded);
  connect(worker, &EngineWorker::failed, this, &TFrmMain_tavelopushdata::ShowError);
  connect(worker, &EngineWorker::heldCount, this, &TFrmMain_tavelopushdata::OnHeldCount);
  // The window's ended is the engine host's finished, forwarded.
  connect(engine_, &EngineHost::finished, this, &TFrmMain_tavelopushdata::ended);

  // In use until the first load replaces it in OnLoaded.
  platform_ = DefaultPlatform();
  RzFieldStatusVersion->setText(versionText_);
}

TFrmMain_tavelopushdata::~TFrmMain_tavelopushdata() = default;

QWidget* TFrmMain_tavelopushdata::BuildStatusField(QLabel*& value, const QString& name, const QString& label,
                                                   const QString& caption, int key, bool red) {
  // Key 0 gives a plain, non-clickable frame.
  QFrame* field = key ? new ClickableField([this, key] {
    // As a key press posted to the window: the handler runs after the click.
    QTimer::singleShot(0, this, [this, key] { FormKeyDown(key); });
  }, statusBar())
                      : new QFrame(statusBar());
  field->setFrameShape(QFrame::StyledPanel);
  field->setFrameShadow(QFrame::Sunken);
  auto* layout = new QHBoxLayout(field);
  layout->setContentsMargins(4, 1, 4, 1);
  layout->setSpacing(4);
  if (!label.isEmpty()) {
    auto* caption = new QLabel(label, field);
    caption->setObjectName(name + QStringLiteral("Label"));
    if (red) caption->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(caption);
  }
  // The value label starts with the caption text and shows plain text, so engine messages are
  // never read as rich text.
  value = new QLabel(caption, field);
  value->setObjectName(name);
  value->setTextFormat(Qt::PlainText);
  layout->addWidget(value, 1);
  if (key) field->setCursor(Qt::PointingHandCursor);
  return field;
}

void TFrmMain_tavelopushdata::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("RzStatusBar7"));
  bar->setSizeGripEnabled(false);
  // Fields are added left to right in this order. The time field is permanent, so it stays at the
  // right-hand end.
  bar->addWidget(BuildStatusField(RzFieldStatus2, "RzFieldStatus2", {}, QStringLiteral(" F1系统设置 "), Qt::Key_F1));
  QWidget* upload = BuildStatusField(RzFieldStatus3, "RzFieldStatus3", {}, {}, Qt::Key_F2);
  upload->setMinimumWidth(60);  // empty, and still a target for the click
  bar->addWidget(upload);
  bar->addWidget(BuildStatusField(RzFieldStatusVersion, "RzFieldStatusVersion", QStringLiteral("版本:"), {}, Qt::Key_F12));
  // Deferred like the key fields, so the dialog opens after the mouse release has been handled.
  auto* preview = new ClickableField([this] { QTimer::singleShot(0, this, [this] { PreviewWindow(); }); }, bar);
  preview->setObjectName(QStringLiteral("FieldPreview"));
  preview->setFrameShape(QFrame::StyledPanel);
  preview->setFrameShadow(QFrame::Sunken);
  preview->setCursor(Qt::PointingHandCursor);
  auto* previewLayout = new QHBoxLayout(preview);
  previewLayout->setContentsMargins(4, 1, 4, 1);
  previewLayout->addWidget(new QLabel(QStringLiteral(" 预览 "), preview));
  bar->addWidget(preview);
  auto* held = new ClickableField([this] { QTimer::singleShot(0, this, [this] { HeldWindow(); }); }, bar);
  held->setObjectName(QStringLiteral("FieldHeldFrame"));
  held->setFrameShape(QFrame::StyledPanel);
  held->setFrameShadow(QFrame::Sunken);
  held->setCursor(Qt::PointingHandCursor);
  auto* heldLayout = new QHBoxLayout(held);
  heldLayout->setContentsMargins(4, 1, 4, 1);
  FieldHeld = new QLabel(QStringLiteral(" 暂缓:0 "), held);
  FieldHeld->setObjectName(QStringLiteral("FieldHeld"));
  heldLayout->addWidget(FieldHeld);
  bar->addWidget(held);
  // Stretch factors 2 and 3 give the message field the largest share of the spare width.
  bar->addWidget(BuildStatusField(RzFieldStatus1, "RzFieldStatus1", QStringLiteral("连接数据"), {}, 0), 2);
  bar->addWidget(BuildStatusField(RzFieldStatusMsg, "RzFieldStatusMsg", QStringLiteral("注意:"), {}, 0, true), 3);
  QWidget* time = BuildStatusField(RzFieldStatusTime, "RzFieldStatusTime", QStringLiteral("上次时间"),
                                   QStringLiteral("2020-03-24 18:23  "), 0);
  RzFieldStatusTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bar->addPermanentWidget(time);
}

void TFrmMain_tavelopushdata::PreviewWindow() {
  // Its own connection and thread: neither this window nor an upload waits.
  TFrmPreview window(local_, this);
  window.exec();
}

void TFrmMain_tavelopushdata::HeldWindow() {
  if (quitting_) return;
  // The options are read again on every prompt, so a password changed in the settings applies at
  // once. A read error counts as a refused password.
  TFrmHeld window(local_, [this] {
    AgentOptions options;
    try {
      options = ReadAgentOptions();
    } catch (const std::exception& e) {
      ShowError(QString::fromStdString(e.what()));
      return false;
    }
    return AskPassword(QStringLiteral("放行单据"), options.uploadPasswordMd5);
  }, this);
  // Every load or release in the dialog updates the status-bar count and the tray.
  connect(&window, &TFrmHeld::heldLoaded, this, &TFrmMain_tavelopushdata::OnHeldCount);
  window.exec();
}

void TFrmMain_tavelopushdata::OnHeldCount(int count) {
  // A count of -1 (a failed read) keeps the last count shown.
  if (count < 0) return;
  heldCount_ = count;
  FieldHeld->setText(QStringLiteral(" 暂缓:%1 ").arg(count));
  FieldHeld->setStyleSheet(count > 0 ? QStringLiteral("color: red;") : QString());
  FieldHeld->setToolTip(count > 0 ? QStringLiteral("%1 张单据被平台拒收，暂缓上传；点击查看").arg(count)
                                  : QStringLiteral("没有暂缓上传的单据"));
  // The tray shows the same count as the status field.
  tray_->SetHeldCount(count);
}

void TFrmMain_tavelopushdata::Start() {
  // Without a notification area the window is the only way back to the
  // program: it is shown and minimises to the task bar instead of hiding.
  trayMode_ = TrayIcon::Available();
  if (trayMode_) {
    // The title bar's close button is greyed out; a close request still hides.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint);
    tray_->Add();
  } else {
    showMaximized();
  }
  // The engine starts only after the tray decision, with the settings the constructor read.
  engine_->Start(local_);
}

// ---------------------------------------------------------------------------
// Window events

void TFrmMain_tavelopushdata::showEvent(QShowEvent* event) {
  shownOnce_ = true;
  QMainWindow::showEvent(event);
}

// A failure saving the settings is reported, and the column widths are still saved.
void TFrmMain_tavelopushdata::FormClose() {
  try {
    WriteLocalSettings(local_);
  } catch (const std::exception& e) {
    ShowError(QStringLiteral("本地设置未能保存：") + QString::fromStdString(e.what()));
  }
  SaveWidths();
}

void TFrmMain_tavelopushdata::SaveWidths() {
  QStringList failed;
  for (int i = 0; i < static_cast<int>(tabs_.size()); ++i)
    if (!tabs_[i]->SaveWidths()) failed << RzPageControl1->tabText(i);
  if (failed.isEmpty()) return;
  // Not worth a box on the way out, but not silent either.
  const QString text = QStringLiteral("列宽未能保存到 %1（%2）")
                           .arg(QString::fromStdString(GridWidthsPath().string()), failed.join(QStringLiteral("、")));
  RzFieldStatusMsg->setText(text);
  WriteErrorLog(text.toStdString());
}

void TFrmMain_tavelopushdata::closeEvent(QCloseEvent* event) {
  // Settings and widths are saved on every close request, including the ones that are then
  // refused.
  FormClose();
  if (quitting_) {
    event->accept();
    return;
  }
  // Unless the program is quitting, a close request never closes the window. It hides it to the
  // tray, or asks the question below.
  event->ignore();
  if (trayMode_) {
    HideToTray();
    return;
  }
  // No tray, so no N3: the close button is the way out, after a question.
  QMessageBox question(QMessageBox::Question, ApplicationTitle(), QStringLiteral("退出Tavelo推送数据？"),
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setObjectName(QStringLiteral("quitQuestion"));
  question.setDefaultButton(QMessageBox::No);
  if (question.exec() == QMessageBox::Yes)
    N3Click();
  else
    showMinimized();
}

void TFrmMain_tavelopushdata::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Only in tray mode, and not during shutdown, does a minimise lead to hiding.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && trayMode_ && !quitting_) {
    // Hidden once the minimise has gone through.
    QTimer::singleShot(0, this, [this] {
      // Checked again when the deferred call runs, because the window may have been restored in
      // the meantime.
      if (isMinimized()) HideToTray();
    });
  }
}

void TFrmMain_tavelopushdata::HideToTray() {
  // The icon is added again before the window hides, so the window can always be brought back.
  tray_->Add();
  SaveWidths();
  hide();
}

void TFrmMain_tavelopushdata::ShowWindow() {
  // Clears only the minimised bit, keeps any other state bits, and adds maximised.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  show();
  raise();
  activateWindow();
}

void TFrmMain_tavelopushdata::ShowFromOtherStart() {
  if (quitting_) return;
  showMaximized();
  ShowWindow();
}

void TFrmMain_tavelopushdata::N1Click() {
  if (!quitting_) ShowWindow();
}

void TFrmMain_tavelopushdata::N2Click() {
  // Without a tray a hidden window could not come back.
  if (trayMode_)
    HideToTray();
  else
    showMinimized();
}

void TFrmMain_tavelopushdata::N3Click() {
  // Runs once. The flag is set before anything else, so handlers triggered by hiding the window or
  // closing a modal one see it and return.
  if (quitting_) return;
  quitting_ = true;
  tray_->Remove();
  FormClose();
  hide();
  // A modal window of ours ends with the program.
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  // With the engine already stopped, ended is emitted immediately, so a caller waiting for it
  // always gets it.
  if (engine_->running())
    engine_->Stop();  // ended() follows when the engine's thread has finished
  else
    emit ended();
}

// ---------------------------------------------------------------------------
// Function keys

void TFrmMain_tavelopushdata::FormKeyDown(int key) {
  // One key at a time: a prompt or window of a key is modal anyway.
  if (keyBusy_ || quitting_) return;
  // keyBusy_ returns to false when the handler returns, including early returns.
  QScopedValueRollback busy(keyBusy_, true);
  switch (key) {
    case Qt::Key_F1:
      SystemSettings();
      break;
    case Qt::Key_F2:
      ImmediateUpload();
      break;
    case Qt::Key_F12:
      VersionWindow();
      break;
    default:
      break;
  }
}

// Returns false when the prompt is cancelled. A wrong entry shows a warning unless the program is
// quitting.
bool TFrmMain_tavelopushdata::AskPassword(const QString& title, const std::string& md5Hex) {
  QString entry;
  if (!PromptText(this, title, QStringLiteral("输入操作密码："), entry)) return false;
  if (PasswordMatches(entry, md5Hex)) return true;
  if (!quitting_) QMessageBox::warning(this, ApplicationTitle(), kWrongPassword);
  return false;
}

void TFrmMain_tavelopushdata::SystemSettings() {
  AgentOptions options;
  try {
    options = ReadAgentOptions();
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
    return;
  }
  // quitting_ is checked again because the program may have begun quitting while the password
  // prompt was open.
  if (!AskPassword(QStringLiteral("系统设置"), options.settingsPasswordMd5) || quitting_) return;

  // No cycle starts while the settings window may prepare and write the
  // same database; one already running finishes on its own.
  engine_->Pause();
  bool saved = false;
  {
    TFrmConfig_tavelopushdata wizard(this);
    wizard.Prefill(local_, uploadEnabled_, logSuccess_);
    wizard.exec();
    // A save made while the program is quitting is ignored. The wizard is destroyed at the end of
    // the block, before the settings are written.
    saved = wizard.saved() && !quitting_;
    if (saved) local_ = wizard.SavedSettings();
  }
  // During shutdown the engine stays paused, because N3Click is already stopping it.
  if (quitting_) return;
  if (saved) {
    try {
      WriteLocalSettings(local_);
    } catch (const std::exception& e) {
      ShowError(QString::fromStdString(e.what()));
    }
    // Every Pause is followed either by Reload with the new settings or by Resume.
    engine_->Reload(local_);
  } else {
    engine_->Resume();
  }
  emit settingsClosed(saved);
}

void TFrmMain_tavelopushdata::ImmediateUpload() {
  AgentOptions options;
  try {
    options = ReadAgentOptions();
  } catch (const std::exception& e) {
    ShowError(QString::fromStdString(e.what()));
    return;
  }
  // The flag is checked after the prompt, as in SystemSettings, so no upload is requested once
  // quitting has begun.
  if (!AskPassword(QStringLiteral("立即上传"), options.uploadPasswordMd5) || quitting_) return;
  // Queued behind a cycle that is running; the next timer event starts one.
  engine_->UploadNow();
}

void TFrmMain_tavelopushdata::VersionWindow() {
  bool end = false;
  {
    TFrmVersion version(platform_, versionText_, this);
    version.exec();
    // Read before the dialog is destroyed at the end of the block. The program ends only after the
    // dialog has closed.
    end = version.endProgram();
  }
  if (end) N3Click();
}

// ---------------------------------------------------------------------------
// What the engine reports

void TFrmMain_tavelopushdata::ShowError(const QString& message) {
  // After quitting starts, engine errors are dropped rather than shown.
  if (quitting_) return;
  // One box at a time; a newer message replaces the text of an open one.
  if (!errorBox_) {
    errorBox_ = new QMessageBox(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok, this);
    errorBox_->setObjectName(QStringLiteral("engineErrorBox"));
    // The box deletes itself when closed. The next error then builds a new box.
    errorBox_->setAttribute(Qt::WA_DeleteOnClose);
    errorBox_->setWindowModality(Qt::NonModal);
  }
  errorBox_->setText(message);
  errorBox_->show();
  errorBox_->raise();
}

void TFrmMain_tavelopushdata::OnStatusText(int field, const QString& text) {
  // Only these three fields are updated. Any other field number changes nothing.
  switch (static_cast<StatusField>(field)) {
    case StatusField::RzFieldStatusMsg:
      RzFieldStatusMsg->setText(text);
      break;
    case StatusField::RzFieldStatusTime:
      RzFieldStatusTime->setText(text);
      break;
    case StatusField::RzFieldStatus1:
      RzFieldStatus1->setText(text);
      break;
  }
}

void TFrmMain_tavelopushdata::OnInitialLoadStarted() {
  // Each initial load starts from the first tab with the pharmacy tab hidden and every grid
  // cleared.
  RzPageControl1->setTabVisible(kPharmacyTab, false);
  RzPageControl1->setCurrentIndex(0);
  for (ReviewTab* tab : tabs_) tab->Clear();
}

void TFrmMain_tavelopushdata::OnLoaded(const EngineState& state) {
  platform_ = state.platform;
  // Every tab gets the ERP connection even when not authorized. The pharmacy tab and business mode
  // are set only after an authorized load.
  for (ReviewTab* tab : tabs_) tab->SetErp(state.erp, state.odbc);
  if (!state.authorized) return;
  RzPageControl1->setTabVisible(kPharmacyTab, state.business());
  for (ReviewTab* tab : tabs_) tab->SetBusinessMode(state.business());
}

}  // namespace tavelo::app
