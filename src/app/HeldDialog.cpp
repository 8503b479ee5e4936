/*
 * Lists the documents the platform held back and releases them. Every load or release goes through
 * Run, which disables the three action buttons and does the database work on a pool thread through
 * QtConcurrent, using a copy of the settings. OnFinished then runs on the window's thread: it
 * fills the table, writes the status line, re-enables the buttons and emits heldLoaded. Row i of
 * the table is always held_[i], which is how a selection is turned back into document codes. Only
 * one run exists at a time.
 */
#include "app/HeldDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <set>

#include "app/util/AgentDatabase.h"

namespace tavelo::app {

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The constructor ends with Refresh, so the dialog opens already loading. The watcher's finished
// signal is connected before that call, so the first result reaches OnFinished.
TFrmHeld::TFrmHeld(const LocalSettings& local, std::function<bool()> askPassword, QWidget* parent)
    : QDialog(parent), local_(local), askPassword_(std::move(askPassword)) {
  setObjectName("FrmHeld");
  setWindowTitle("暂缓上传的单据");
  resize(900, 420);

  auto* note = new QLabel("平台单独拒收的单据暂缓上传，其它单据照常上传；暂缓的单据每天单独重试一次，放行后下次上传时立即重试。",
                          this);
  note->setWordWrap(true);
  status_ = new QLabel(this);
  status_->setObjectName("heldStatus");
  table_ = new QTableWidget(0, 6, this);
  table_->setObjectName("heldTable");
  table_->setHorizontalHeaderLabels({"类型", "单据编号", "首次拒收", "最近拒收", "次数", "平台消息"});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Extended selection allows several rows to be released with one password prompt.
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  refresh_ = new QPushButton("刷新", this);
  refresh_->setObjectName("btnHeldRefresh");
  release_ = new QPushButton("放行所选", this);
  release_->setObjectName("btnHeldRelease");
  releaseAll_ = new QPushButton("全部放行", this);
  releaseAll_->setObjectName("btnHeldReleaseAll");
  auto* close = new QPushButton("关闭", this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  buttons->addWidget(refresh_);
  buttons->addWidget(release_);
  buttons->addWidget(releaseAll_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(note);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  connect(refresh_, &QPushButton::clicked, this, &TFrmHeld::Refresh);
  connect(release_, &QPushButton::clicked, this, &TFrmHeld::ReleaseSelected);
  connect(releaseAll_, &QPushButton::clicked, this, &TFrmHeld::ReleaseAll);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(&watcher_, &QFutureWatcher<Result>::finished, this, &TFrmHeld::OnFinished);
  Refresh();
}

// Waits for a running load or release. The pool task then never reports to a watcher that has
// already been destroyed.
TFrmHeld::~TFrmHeld() { watcher_.waitForFinished(); }

void TFrmHeld::Refresh() { Run({}, false); }

// The std::set drops duplicate codes and keeps them sorted. A selected row index that is not below
// held_.size() is skipped rather than read out of range.
void TFrmHeld::ReleaseSelected() {
  std::set<std::string> codes;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
    const auto row = static_cast<std::size_t>(index.row());
    if (row < held_.size()) codes.insert(held_[row].code);
  }
  if (codes.empty()) {
    status_->setText("请先选择要放行的单据");
    return;
  }
  // The password is asked only after the selection is known to be non-empty. Without a prompt
  // callback nothing is released.
  if (!askPassword_ || !askPassword_()) return;
  Run(std::vector<std::string>(codes.begin(), codes.end()), false);
}

void TFrmHeld::ReleaseAll() {
  // With nothing listed, ReleaseAll returns before asking for the password.
  if (held_.empty()) return;
  if (!askPassword_ || !askPassword_()) return;
  Run({}, true);
}

void TFrmHeld::Run(std::vector<std::string> codes, bool releaseAll) {
  // A request made while a run is in progress is dropped, not queued. The buttons are disabled
  // below for that reason.
  if (watcher_.isRunning()) return;
  refresh_->setEnabled(false);
  release_->setEnabled(false);
  releaseAll_->setEnabled(false);
  status_->setText("正在读取…");
  // The settings are copied so that the pool lambda captures only values and never touches the
  // dialog.
  const LocalSettings local = local_;
  watcher_.setFuture(QtConcurrent::run([local, codes, releaseAll] {
    Result result;
    try {
      const AgentDatabase a = AgentDatabaseFor(local);
      const TTaveloErp& erp = a.erp;
      db::Database& database = *a.database;
      // The connection is opened inside the pool thread. Neither the dialog nor the main window
      // waits on it.
      database.Open(a.connectionText);
      if (releaseAll) {
        result.done = QString("已放行 %1 张单据，下次上传时重试").arg(ReleaseAllHeldDocuments(database, erp));
      } else if (!codes.empty()) {
        const auto missing = ReleaseHeldDocuments(database, erp, codes);
        // The count reported is the codes asked for minus those the release did not find. For
        // example, 3 selected codes with 1 missing give 2.
        result.done = QString("已放行 %1 张单据，下次上传时重试").arg(codes.size() - missing.size());
      }
      // The list is read again after any release, so the table shows the new released state. This
      // also happens when the release itself was skipped because no codes were given.
      result.held = ListHeldDocuments(database, erp);
    } catch (const std::exception& e) {
      result.error = QString::fromUtf8(e.what());
    }
    return result;
  }));
}

void TFrmHeld::OnFinished() {
  // Refresh is always usable again. The release buttons come back only after a successful load
  // with at least one held document.
  refresh_->setEnabled(true);
  Result result = watcher_.result();
  if (!result.error.isEmpty()) {
    status_->setText("读取失败: " + result.error);
    release_->setEnabled(false);
    releaseAll_->setEnabled(false);
    // -1 tells the main window the list could not be read. Its OnHeldCount ignores negative counts
    // and keeps the last count shown.
    emit heldLoaded(-1);
    return;
  }
  held_ = std::move(result.held);
  table_->setRowCount(0);
  for (const HeldDocument& d : held_) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(Text(HeldKindLabel(d.kind))));
    table_->setItem(row, 1, new QTableWidgetItem(Text(d.code)));
    table_->setItem(row, 2, new QTableWidgetItem(Text(d.since)));
    table_->setItem(row, 3, new QTableWidgetItem(Text(d.lastTime)));
    table_->setItem(row, 4, new QTableWidgetItem(QString::number(d.tries)));
    // A released document keeps its row until the next load. The marker text is placed before the
    // platform's message.
    table_->setItem(row, 5, new QTableWidgetItem((d.released ? "（已放行）" : "") + Text(d.platformMsg)));
  }
  table_->resizeColumnsToContents();
  const QString count = held_.empty() ? QString("没有暂缓的单据") : QString("暂缓 %1 张单据").arg(held_.size());
  // After a release the status reads as that release's message, a separator, then the count. A
  // plain load shows only the count.
  status_->setText(result.done.isEmpty() ? count : result.done + "；" + count);
  release_->setEnabled(!held_.empty());
  releaseAll_->setEnabled(!held_.empty());
  emit heldLoaded(static_cast<int>(held_.size()));
}

}  // namespace tavelo::app
