/*
 * Builds the preview dialog: a six-column table with one row per upload entry, a read-only text
 * pane and three buttons. Refresh copies the connection settings and hands them to a pool thread,
 * which calls RunPreview. The watcher's finished signal brings the Result back to OnFinished on
 * the dialog's thread, which fills the table and emits previewFinished. ShowBody looks up the
 * selected row in the stored outcome_, so table rows must keep the order of outcome_.entries.
 * While a run is in progress Refresh does nothing, and the destructor waits for the run to end.
 */
#include "app/PreviewDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "app/util/AgentDatabase.h"

namespace tavelo::app {

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

// An upload is named by the caption of the tab that shows its data.
QString KindCaption(const PreviewKind* kind) {
  // The lookup goes from a preview kind's name to its tab caption. A name missing from the table
  // is shown as it stands, so a kind named "x" shows "x".
  static const std::pair<const char*, const char*> kCaptions[] = {
      {"pharmacies", "药房目录"}, {"catalogue", "药品目录"},    {"stock", "药品库存"}, {"stock-in", "药品入库"},
      {"stock-out", "入库退货"},  {"sale-returns", "销售退货"}, {"sales", "药品销售"},
  };
  // The names are compared as text through string_view, not as pointers, so equal names held in
  // different storage still match.
  for (const auto& [name, caption] : kCaptions)
    if (std::string_view(kind->name) == name) return QString::fromUtf8(caption);
  return QString::fromUtf8(kind->name);
}

// Gives the note for a row with nothing to send. OtherMode's text depends on whether the outcome
// was taken in business mode.
QString GapText(PreviewGap gap, bool business) {
  switch (gap) {
    case PreviewGap::OtherMode:
      return business ? QStringLiteral("商业模式不上传此项") : QStringLiteral("药店模式不上传此项");
    case PreviewGap::NoStatement:
      return QStringLiteral("所选ERP类型不支持此项上传");
    case PreviewGap::NothingNew:
      return QStringLiteral("没有新数据");
    case PreviewGap::None:
      break;
  }
  // None, and any value outside the enum, leaves the note cell empty.
  return {};
}

// Blocks: runs on a pool thread only.
PreviewOutcome Preview(const LocalSettings& local) {
  // AgentDatabaseFor builds the database, ERP type and options from the copied settings. The
  // preview takes the connection text and maxElementsPerPost from that same object.
  const AgentDatabase a = AgentDatabaseFor(local);
  return RunPreview(*a.database, a.erp, a.connectionText, {}, a.options.maxElementsPerPost);
}

}  // namespace

// The constructor ends by starting a preview, so the table fills without a click. Refresh stays
// disabled until the run ends, and "show" stays disabled until a run succeeds.
TFrmPreview::TFrmPreview(const LocalSettings& local, QWidget* parent) : QDialog(parent), local_(local) {
  setObjectName("FrmPreview");
  setWindowTitle("预览 - 下次上传的内容");
  resize(900, 620);

  status_ = new QLabel(this);
  status_->setObjectName("previewStatus");
  // Columns by index: 0 kind caption, 1 endpoint, 2 documents, 3 lines, 4 amount, 5 note.
  // OnFinished writes into these indexes.
  table_ = new QTableWidget(0, 6, this);
  table_->setObjectName("previewTable");
  table_->setHorizontalHeaderLabels({"类型", "接口", "单据/条目", "明细", "金额", "说明"});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->setVisible(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  body_ = new QPlainTextEdit(this);
  body_->setObjectName("previewBody");
  body_->setReadOnly(true);
  refresh_ = new QPushButton("刷新", this);
  refresh_->setObjectName("btnRefresh");
  show_ = new QPushButton("查看内容", this);
  show_->setObjectName("btnShowBody");
  auto* close = new QPushButton("关闭", this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  buttons->addWidget(refresh_);
  buttons->addWidget(show_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_, 1);  // every upload of either mode in sight
  layout->addWidget(body_, 1);
  layout->addLayout(buttons);

  connect(refresh_, &QPushButton::clicked, this, &TFrmPreview::Refresh);
  connect(show_, &QPushButton::clicked, this, &TFrmPreview::ShowBody);
  // A double-click and the "show" button both show the body of the current row.
  connect(table_, &QTableWidget::cellDoubleClicked, this, &TFrmPreview::ShowBody);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(&watcher_, &QFutureWatcher<Result>::finished, this, &TFrmPreview::OnFinished);
  Refresh();
}

// The watcher is a member, so a preview still running when the dialog goes away is waited for
// here, before the members it reports to are destroyed.
TFrmPreview::~TFrmPreview() { watcher_.waitForFinished(); }

void TFrmPreview::Refresh() {
  // A click while a run is in progress is ignored, not queued.
  if (watcher_.isRunning()) return;
  refresh_->setEnabled(false);
  show_->setEnabled(false);
  status_->setText("正在预览…（不上传、不记录）");
  // The lambda captures a copy of the settings rather than this, so the pool thread reads nothing
  // that belongs to the dialog.
  const LocalSettings local = local_;
  watcher_.setFuture(QtConcurrent::run([local] {
    Result result;
    // Any std::exception becomes the error text. Exceptions of other types are not caught here.
    try {
      result.outcome = Preview(local);
    } catch (const std::exception& e) {
      result.error = QString::fromUtf8(e.what());
    }
    return result;
  }));
}

void TFrmPreview::OnFinished() {
  refresh_->setEnabled(true);
  // On failure the previous outcome and table are kept, "show" stays disabled, and only the status
  // line carries the error.
  Result result = watcher_.result();
  if (!result.error.isEmpty()) {
    status_->setText("预览失败：" + result.error);
    emit previewFinished(false);
    return;
  }
  outcome_ = std::move(result.outcome);
  // The rows are rebuilt from nothing. Row i matches outcome_.entries[i], and ShowBody relies on
  // that.
  table_->setRowCount(0);
  for (const PreviewEntry& e : outcome_.entries) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    table_->setItem(row, 0, new QTableWidgetItem(KindCaption(e.kind)));
    // An entry with nothing to send fills only the kind column and the note column.
    if (e.requests.empty()) {
      table_->setItem(row, 5, new QTableWidgetItem(GapText(e.gap, outcome_.business)));
      continue;
    }
    // When an entry has several requests, columns 2 and 3 show the counts of the first one only.
    const PreviewRequest& r = e.requests.front();
    table_->setItem(row, 1, new QTableWidgetItem(Text(e.endpoint)));
    table_->setItem(row, 2, new QTableWidgetItem(QString::number(r.documents)));
    table_->setItem(row, 3, new QTableWidgetItem(QString::number(r.lines)));
    table_->setItem(row, 4, new QTableWidgetItem(Text(FormatAmount(e.amount))));
  }
  // A last row after the entries says the push state was not queried. ShowBody ignores it because
  // its index equals entries.size().
  const int row = table_->rowCount();
  table_->insertRow(row);
  table_->setItem(row, 0, new QTableWidgetItem(QStringLiteral("推送状态")));
  table_->setItem(row, 5, new QTableWidgetItem(QStringLiteral("未查询：预览不连接平台")));
  // The note column keeps the rest of the width.
  for (int column = 0; column + 1 < table_->columnCount(); ++column) table_->resizeColumnToContents(column);
  show_->setEnabled(true);
  status_->setText("预览完成：未上传、未记录任何数据");
  emit previewFinished(true);
}

void TFrmPreview::ShowBody() {
  const int row = table_->currentRow();
  // Rejects no selection (-1) as well as the trailing push-state row.
  if (row < 0 || row >= static_cast<int>(outcome_.entries.size())) return;
  const PreviewEntry& e = outcome_.entries[static_cast<std::size_t>(row)];
  if (e.requests.empty()) {
    body_->setPlainText(GapText(e.gap, outcome_.business));
    return;
  }
  // Laid out for reading, members in the order they are sent; the bytes
  // sent are the compact text.
  const auto body = nlohmann::ordered_json::parse(e.requests.front().body, nullptr, false);
  body_->setPlainText(
      Text(body.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
}

}  // namespace tavelo::app
