/*
 * Each tab builds a filter bar whose fields depend on its kind, a grid backed by a ReviewModel,
 * and two ReviewConnections: one for searches, pages and saves, one for the paged count. Search
 * checks the filter with ReviewSql, raises searchGeneration_ and then either starts a paged read
 * or posts a whole-result query; FinishSearch drops any answer whose generation is no longer the
 * newest. Clicks on a row's box or the header box post allow saves on the same connection, count
 * them in pendingSaves_ and apply their outcomes only while the model's generation is unchanged.
 * UpdateState derives the boxes' editability, the search button and the busy text from searching_,
 * headerPass_ and the model's sorting().
 */
#include "app/review/ReviewTabs.h"

#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

#include "app/review/GridHelpers.h"
#include "engine/Allow.h"
#include "model/SqlText.h"

namespace tavelo::app {

namespace {

// The picker's blank: the day before any the program deals with.
const QDate kBlankDay(1899, 12, 30);

// A null edit gives an empty string, so FilterFromBar can read edits that this tab kind never
// creates.
std::string Text(const QLineEdit* edit) { return edit ? edit->text().toStdString() : std::string(); }

// Today stamps catalogue rows and every header pass; NowToTheMinute stamps single pharmacy rows.
std::string Today() { return QDate::currentDate().toString("yyyy-MM-dd").toStdString(); }
std::string NowToTheMinute() { return QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm").toStdString(); }

// Allow results of a header-box pass, each with its row.
using RowResults = std::vector<std::pair<int, AllowResult>>;

}  // namespace

// The enum value plus one: a value of 0 gives 1. It is the suffix of the tab's object names.
int ReviewTabNumber(ReviewTabKind kind) { return static_cast<int>(kind) + 1; }

// The captions are returned as they stand; the final return is reached only for a value outside
// the enum.
QString ReviewTabCaption(ReviewTabKind kind) {
  switch (kind) {
    case ReviewTabKind::Catalogue: return "药品目录";
    case ReviewTabKind::StockIn: return "药品入库";
    case ReviewTabKind::Sales: return "药品销售";
    case ReviewTabKind::SaleReturns: return "销售退货";
    case ReviewTabKind::StockOut: return "入库退货";
    case ReviewTabKind::Stock: return "药品库存";
    case ReviewTabKind::Pharmacies: return "药房目录";
  }
  return {};
}

// ---- date picker ----

UploadDateEdit::UploadDateEdit(QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat("yyyy-MM-dd");
  setCalendarPopup(true);
  // The minimum date stands for the blank, and the special text is shown in its place, so IsBlank
  // only has to compare with minimumDate.
  setMinimumDate(kBlankDay);
  setSpecialValueText(" ");
  // A new picker starts at today, not blank.
  setDate(QDate::currentDate());
}

bool UploadDateEdit::IsBlank() const { return date() == minimumDate(); }

void UploadDateEdit::SetBlank() { setDate(minimumDate()); }

// A blank picker gives an empty day; Search's ReviewSql check refuses a blank date for the tabs
// that need one.
QString UploadDateEdit::DayText() const { return IsBlank() ? QString() : date().toString("yyyy-MM-dd"); }

void UploadDateEdit::keyPressEvent(QKeyEvent* event) {
  // Only a plain Delete blanks the picker; Delete with any modifier goes to the usual date-edit
  // handling.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    SetBlank();
    return;
  }
  QDateEdit::keyPressEvent(event);
}

// ---- tab ----

::tavelo::ReviewTab ReviewTab::coreTab() const {
  switch (kind_) {
    case ReviewTabKind::Catalogue: return ::tavelo::ReviewTab::Catalogue;
    case ReviewTabKind::StockIn: return ::tavelo::ReviewTab::StockIn;
    case ReviewTabKind::Sales: return ::tavelo::ReviewTab::Sales;
    case ReviewTabKind::SaleReturns: return ::tavelo::ReviewTab::SaleReturns;
    case ReviewTabKind::StockOut: return ::tavelo::ReviewTab::StockOut;
    case ReviewTabKind::Stock: return ::tavelo::ReviewTab::Stock;
    case ReviewTabKind::Pharmacies: return ::tavelo::ReviewTab::Pharmacies;
  }
  return ::tavelo::ReviewTab::Catalogue;
}

QLineEdit* ReviewTab::AddEdit(const QString& name, const QString& label) {
  auto* edit = new QLineEdit(bar_);
  edit->setObjectName(name);
  edit->setMinimumWidth(110);
  auto* caption = new QLabel(label, bar_);
  caption->setObjectName("lbl_" + name);
  caption->setBuddy(edit);
  // The caption goes in before its edit, so each label sits to the left of its field.
  bar_->layout()->addWidget(caption);
  bar_->layout()->addWidget(edit);
  edits_.push_back(edit);
  // Enter searches, but only from an edit that holds something.
  connect(edit, &QLineEdit::returnPressed, this, [this, edit] {
    if (!Trim(edit->text().toStdString()).empty()) Search();
  });
  return edit;
}

QCheckBox* ReviewTab::AddCheck(const QString& name, const QString& text, const char* colour, bool on) {
  auto* box = new QCheckBox(text, bar_);
  box->setObjectName(name);
  box->setChecked(on);
  // A null colour keeps the default look.
  if (colour) box->setStyleSheet(QString("QCheckBox { color: %1; }").arg(colour));
  bar_->layout()->addWidget(box);
  return box;
}

ReviewTab::ReviewTab(ReviewTabKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  // The number n names this tab's widgets, for example "TabSheet3" and "AdvGrid3".
  const int n = ReviewTabNumber(kind);
  setObjectName(QString("TabSheet%1").arg(n));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  bar_ = new QWidget(this);
  bar_->setObjectName("filterBar");
  auto* barLayout = new QHBoxLayout(bar_);
  barLayout->setContentsMargins(0, 0, 0, 0);

  const QString suffix = QString::number(n);
  // Captures suffix by reference and is called only inside the switch below, while suffix is still
  // in scope.
  auto addDate = [this, &suffix] {
    auto* caption = new QLabel("上传日期：", bar_);
    date_ = new UploadDateEdit(bar_);
    date_->setObjectName("dtp_uploadDate" + suffix);
    caption->setBuddy(date_);
    bar_->layout()->addWidget(caption);
    bar_->layout()->addWidget(date_);
  };
  // Each kind creates only some of the edits and boxes; those it skips are read elsewhere only
  // through null checks.
  switch (kind) {
    case ReviewTabKind::Catalogue:
      code_ = AddEdit("edt_medicineCode", "药品编码");
      name_ = AddEdit("edt_medicineName", "药品名称");
      manufacturer_ = AddEdit("edt_manufacturer", "生产企业");
      edit_ = AddCheck("ckb_edit", "编辑", "red", false);
      selected_ = AddCheck("ckb_select", "已选", "blue", true);
      break;
    case ReviewTabKind::StockIn:
    case ReviewTabKind::Sales:
    case ReviewTabKind::SaleReturns:
    case ReviewTabKind::StockOut:
      addDate();
      name_ = AddEdit("edt_medicineName" + suffix, "药品名称");
      // On the document logs this edit holds the document number; FilterFromBar sends it to the
      // filter's document and not its manufacturer.
      manufacturer_ = AddEdit("edt_manufacturer" + suffix, "单据编号");
      break;
    case ReviewTabKind::Stock:
      addDate();
      name_ = AddEdit("edt_medicineName" + suffix, "药品名称");
      manufacturer_ = AddEdit("edt_manufacturer" + suffix, "生产企业");
      current_ = AddCheck("ckb_stockUploadFlag", "当前库存", "red", false);
      break;
    case ReviewTabKind::Pharmacies:
      code_ = AddEdit("edt_pharmacyCode", "药房编码");
      name_ = AddEdit("edt_pharmacyName", "药房名称");
      address_ = AddEdit("edt_pharmacyAddress", "药房地址");
      edit_ = AddCheck("ckb_editPharmacy", "编辑", nullptr, false);
      selected_ = AddCheck("ckb_selectPharmacy", "已选", nullptr, true);
      break;
  }
  search_ = new QPushButton("查询", bar_);
  search_->setObjectName("SBtnSearch" + suffix);
  clear_ = new QPushButton("清空", bar_);
  clear_->setObjectName("SBtnClear" + suffix);
  busy_ = new QLabel("正在查询…", bar_);
  busy_->setObjectName("lbl_searching");
  busy_->setStyleSheet("QLabel { color: #b05000; }");
  busy_->hide();
  barLayout->addWidget(search_);
  barLayout->addWidget(clear_);
  barLayout->addWidget(busy_);
  barLayout->addStretch(1);
  layout->addWidget(bar_);

  model_ = new ReviewModel(coreTab(), this);
  grid_ = new ReviewGrid(model_, this);
  grid_->setObjectName("AdvGrid" + suffix);
  // The saved column widths are keyed by the grid's object name, so each tab keeps its own.
  grid_->SetWidthsKey(GridWidthsKey(grid_->objectName()));
  layout->addWidget(grid_, 1);
  // Searches, pages and saves share the first connection; the second only answers the count query
  // of a paged search.
  connection_ = new ReviewConnection(this);
  countConnection_ = new ReviewConnection(this);

  // A sort asked of the database shows the same busy text as a search.
  connect(model_, &ReviewModel::sortingChanged, this, [this] { UpdateState(); });
  connect(model_, &ReviewModel::pageFailed, this,
          [this](const QString& message) { ShowGridMessage(this, QMessageBox::Critical, "提示", message); });
  connect(search_, &QPushButton::clicked, this, &ReviewTab::Search);
  connect(clear_, &QPushButton::clicked, this, &ReviewTab::Clear);
  if (edit_) connect(edit_, &QCheckBox::toggled, this, [this] { UpdateState(); });
  connect(model_, &ReviewModel::checkToggled, this, &ReviewTab::OneRowToggled);
  connect(grid_->reviewHeader(), &ReviewHeader::checkToggled, this, &ReviewTab::HeaderToggled);
  // Starts the tab in the same state as the clear button: empty grid, header box off, state
  // refreshed.
  Clear();
}

void ReviewTab::SetDatabaseFactory(ReviewConnection::DatabaseFactory factory) {
  // The grid stops reading before the old connections go, keeping the pages it has in hand; the
  // factory is copied into the first connection and moved into the second.
  model_->StopReading();
  delete connection_;
  delete countConnection_;
  connection_ = new ReviewConnection(this, factory);
  countConnection_ = new ReviewConnection(this, std::move(factory));
  connection_->SetConnectionText(connectionText_);
  countConnection_->SetConnectionText(connectionText_);
}

void ReviewTab::SetErp(const TTaveloErp& erp, const OdbcOptions& odbc) {
  erp_ = erp;
  // An ERP with ordinal 0 gets an empty connection text.
  const std::string text = erp.ordinal == 0 ? std::string() : OdbcConnectionString(erp, odbc);
  // The grid stays as it is; its pages not read yet would come from another database.
  if (text != connectionText_) model_->StopReading();
  connectionText_ = text;
  connection_->SetConnectionText(connectionText_);
  countConnection_->SetConnectionText(connectionText_);
}

void ReviewTab::SetBusinessMode(bool business) {
  // A zero width, which hides a column, is always applied; a nonzero width only brings back a
  // column that is hidden.
  for (const auto& [column, width] : ReviewModeWidths(coreTab(), business)) {
    // The other mode's columns come back only where they are hidden, so
    // widths the user set stay.
    if (width == 0 || grid_->isColumnHidden(column)) SetGridColumnWidth(grid_, column, width);
  }
}

bool ReviewTab::LoadWidths() { return grid_->LoadWidths(); }

bool ReviewTab::SaveWidths() { return grid_->SaveWidths(); }

void ReviewTab::Clear() {
  for (QLineEdit* edit : edits_) edit->clear();
  // A search still under way finds its grid gone.
  ++searchGeneration_;
  searching_ = false;
  // The model's Clear changes its generation, so saves still running no longer touch these rows.
  model_->Clear();
  grid_->reviewHeader()->SetChecked(false);
  UpdateState();
  grid_->MoveToFirstDataCell();
}

ReviewFilter ReviewTab::FilterFromBar() const {
  ReviewFilter f;
  f.edit = edit_ && edit_->isChecked();
  // A tab without a selected box searches as if it were checked.
  f.selected = !selected_ || selected_->isChecked();
  f.current = current_ && current_->isChecked();
  f.code = Text(code_);
  f.name = Text(name_);
  if (kind_ == ReviewTabKind::Catalogue || kind_ == ReviewTabKind::Stock)
    f.manufacturer = Text(manufacturer_);
  else
    f.document = Text(manufacturer_);
  f.address = Text(address_);
  if (date_) f.date = date_->DayText().toStdString();
  return f;
}

// Boxes can be edited only with the edit box on, no search under way and no header pass running.
bool ReviewTab::CanEdit() const { return edit_ && edit_->isChecked() && !searching_ && !headerPass_; }

void ReviewTab::UpdateState() {
  model_->SetCheckable(CanEdit());
  grid_->reviewHeader()->SetCheckable(CanEdit());
  search_->setEnabled(!searching_);
  // The busy text and cursor cover both a search and a sort asked of the database.
  busy_->setVisible(searching_ || model_->sorting());
  if (searching_ || model_->sorting())
    grid_->viewport()->setCursor(Qt::BusyCursor);
  else
    grid_->viewport()->unsetCursor();
}

void ReviewTab::ApplySearchWidths(const ReviewFilter& filter) {
  for (const auto& [column, width] : ReviewSearchWidths(coreTab(), filter)) SetGridColumnWidth(grid_, column, width);
}

void ReviewTab::Search() {
  // A second search while one runs is ignored; UpdateState also disables the button.
  if (searching_) return;
  const ReviewFilter filter = FilterFromBar();
  const ::tavelo::ReviewTab tab = coreTab();
  try {
    // Called only to validate the filter; its text is discarded.
    ReviewSql(tab, erp_, filter);
  } catch (const std::invalid_argument& e) {
    // A blank date: the grid stays as it was.
    ShowGridMessage(this, QMessageBox::Warning, "提示", QString::fromStdString(e.what()));
    return;
  }
  // The generation rises only after validation passes, so a refused filter leaves a search under
  // way and the shown grid alone.
  const quint64 generation = ++searchGeneration_;
  // When the ERP does not accept this tab, the search finishes at once with an empty result, which
  // fills the grid with no rows.
  if (!ReviewAcceptsKind(tab, erp_)) {
    ReviewResult none;
    FinishSearch(generation, none, filter);
    return;
  }
  searching_ = true;
  UpdateState();
  // The generation check keeps a search that was cleared or replaced from showing its error.
  const auto failed = [this, generation](const QString& message) {
    if (generation != searchGeneration_) return;
    searching_ = false;
    UpdateState();
    ShowGridMessage(this, QMessageBox::Critical, "提示", message);
    emit searchFinished(false);
  };
  // The paged path finishes with an empty result and paged true, so FinishSearch leaves the
  // model's rows as StartPaged put them.
  if (ReviewIsPaged(tab, filter)) {
    // The first page shows the search; the grid reads on as it scrolls.
    model_->StartPaged(
        connection_, countConnection_, erp_, tab, filter,
        [this, generation, filter] {
          if (generation != searchGeneration_) return;
          ReviewResult shown;  // the rows are in the model already
          FinishSearch(generation, shown, filter, true);
        },
        failed, pageRows_);
    return;
  }
  // The whole result is built on the connection; it is held by shared_ptr so the returned Finish
  // can be copied while FinishSearch still moves rows out of the same result.
  connection_->Post(
      [this, erp = erp_, tab, filter, generation](db::Database& database, const auto&) -> ReviewConnection::Finish {
        auto result = std::make_shared<ReviewResult>(RunReview(database, erp, tab, filter));
        return [this, result, filter, generation] { FinishSearch(generation, *result, filter); };
      },
      failed);
}

// The result is taken by non-const reference because its rows are moved into the model.
void ReviewTab::FinishSearch(quint64 generation, ReviewResult& result, const ReviewFilter& filter, bool paged) {
  if (generation != searchGeneration_) return;
  searching_ = false;
  ApplySearchWidths(filter);
  if (!paged) model_->Fill(std::move(result.rows));
  grid_->reviewHeader()->SetChecked(false);
  UpdateState();
  grid_->MoveToFirstDataCell();
  // The limit message comes after the grid is filled and the cursor placed.
  if (!result.limitMessage.empty())
    ShowGridMessage(this, QMessageBox::Information, "提示", QString::fromStdString(result.limitMessage));
  emit searchFinished(true);
}

void ReviewTab::SaveDone() {
  // Every posted save raises pendingSaves_ once and each of its paths calls SaveDone once, so
  // savesFinished marks the point where none are left.
  if (--pendingSaves_ == 0) emit savesFinished();
}

void ReviewTab::OneRowToggled(int sourceRow, bool on) {
  // Clicks that arrive while editing is off change nothing.
  if (!CanEdit()) return;
  grid_->setCurrentIndex(model_->index(model_->ViewRow(sourceRow), kReviewCheckColumn));
  // The earlier state is kept so a save that was not made or that failed can put the box back.
  const bool before = model_->IsChecked(sourceRow);
  const quint64 generation = model_->generation();
  const bool catalogue = kind_ == ReviewTabKind::Catalogue;
  const auto cell = [this, sourceRow](int column) { return model_->CellText(sourceRow, column); };

  TTaveloMedicine medicine;
  TTaveloPharmacy pharmacy;
  if (catalogue) {
    // The catalogue's texts sit in columns 4 to 9 and the pharmacy's in columns 4 to 6.
    medicine.medicineCode = cell(4);
    medicine.medicineName = cell(5);
    medicine.medicineCommonName = cell(6);
    medicine.specification = cell(7);
    medicine.manufacturer = cell(8);
    medicine.medicineUnit = cell(9);
  } else {
    pharmacy.pharmacyCode = cell(4);
    pharmacy.pharmacyName = cell(5);
    pharmacy.pharmacyAddress = cell(6);
  }
  // A row lacking a text is refused here and now: its box never comes on.
  if (on && (catalogue ? !MedicineTextsGiven(medicine) : !PharmacyTextsGiven(pharmacy))) {
    emit statusMessage(QString::fromUtf8(catalogue ? kMedicineTextsMissing : kPharmacyTextsMissing));
    model_->SetChecked(sourceRow, false);
    return;
  }
  // The box shows the asked state while the save runs, and the outcome below settles it.
  model_->SetChecked(sourceRow, on);
  ++pendingSaves_;
  // The stamp is taken at the click, not when the save returns.
  const std::string stamp = catalogue ? Today() : NowToTheMinute();
  connection_->Post(
      [this, erp = erp_, catalogue, medicine, pharmacy, on, sourceRow, before, generation, stamp](
          db::Database& database, const auto&) -> ReviewConnection::Finish {
        const AllowResult r = catalogue ? SetMedicineAllowed(database, erp, medicine, on)
                                        : SetPharmacyAllowed(database, erp, pharmacy, on);
        return [this, r, on, sourceRow, before, generation, stamp] {
          // A Fill or Clear in the meantime changes the generation, and sourceRow would then name
          // another row; SaveDone runs either way.
          if (generation == model_->generation()) {
            switch (r.outcome) {
              case AllowOutcome::Allowed:
              case AllowOutcome::Withheld:
                // The date tells when the stored flag last changed: only after a save.
                model_->SetChecked(sourceRow, on);
                model_->SetAllowText(sourceRow, stamp);
                break;
              // A refused row always ends unchecked, with the refusal shown in the status line.
              case AllowOutcome::Refused:
                model_->SetChecked(sourceRow, false);
                emit statusMessage(QString::fromStdString(r.message));
                break;
              // A row that was not saved or was skipped goes back to how it was before the click.
              case AllowOutcome::NotSaved:
              case AllowOutcome::Skipped:
                model_->SetChecked(sourceRow, before);
                break;
            }
          }
          SaveDone();
        };
      },
      [this, sourceRow, before, generation](const QString& message) {
        // On an error the box goes back only when the rows are still the ones clicked.
        if (generation == model_->generation()) model_->SetChecked(sourceRow, before);
        ShowGridMessage(this, QMessageBox::Critical, "提示", message);
        SaveDone();
      });
}

void ReviewTab::HeaderToggled(bool on) {
  // Nothing happens when editing is off or the grid holds only its empty row.
  if (!CanEdit() || model_->dataRows() == 0) return;
  const bool catalogue = kind_ == ReviewTabKind::Catalogue;
  const quint64 generation = model_->generation();
  // Every data row from the first to the last as the grid shows them.
  std::vector<int> sourceRows;
  std::vector<TTaveloMedicine> medicines;
  std::vector<TTaveloPharmacy> pharmacies;
  // Entry i of sourceRows belongs to entry i of medicines or pharmacies; the observer below relies
  // on that pairing.
  for (int view = 0; view < model_->dataRows(); ++view) {
    const int row = model_->SourceRow(view);
    sourceRows.push_back(row);
    const auto cell = [this, row](int column) { return model_->CellText(row, column); };
    // Each row's current box state is sent as its allow flag.
    const std::string flag = model_->IsChecked(row) ? "1" : "0";
    if (catalogue) {
      TTaveloMedicine m;
      m.medicineCode = cell(4);
      m.medicineName = cell(5);
      m.medicineCommonName = cell(6);
      m.specification = cell(7);
      m.manufacturer = cell(8);
      m.medicineUnit = cell(9);
      m.allowFlag = flag;
      medicines.push_back(std::move(m));
    } else {
      TTaveloPharmacy p;
      p.pharmacyCode = cell(4);
      p.pharmacyName = cell(5);
      p.pharmacyAddress = cell(6);
      p.allowFlag = flag;
      pharmacies.push_back(std::move(p));
    }
  }
  ++pendingSaves_;
  // headerPass_ turns CanEdit off, so no box can be clicked until the pass ends.
  headerPass_ = true;
  UpdateState();
  const std::string stamp = Today();
  // Saved rows show their new state as the pass goes; a database error
  // stops it and leaves the rows saved before it as they are.
  auto apply = [this, generation, stamp](const RowResults& results) {
    if (generation != model_->generation()) return;
    for (const auto& [row, r] : results) {
      // Only saved rows change: Allowed checks the box, Withheld clears it, and both take the
      // stamp.
      if (r.outcome != AllowOutcome::Allowed && r.outcome != AllowOutcome::Withheld) continue;
      model_->SetChecked(row, r.outcome == AllowOutcome::Allowed);
      model_->SetAllowText(row, stamp);
    }
  };
  connection_->Post(
      [erp = erp_, catalogue, medicines = std::move(medicines), pharmacies = std::move(pharmacies),
       sourceRows = std::move(sourceRows), on, apply, this](
          db::Database& database,
          const std::function<void(ReviewConnection::Finish)>& emitFinish) -> ReviewConnection::Finish {
        // The chunk is shared so a flushed lambda keeps its rows after a new chunk replaces it.
        auto chunk = std::make_shared<RowResults>();
        std::size_t next = 0;
        QElapsedTimer sinceFlush;
        sinceFlush.start();
        const auto flush = [&] {
          if (chunk->empty()) return;
          emitFinish([apply, chunk] { apply(*chunk); });
          chunk = std::make_shared<RowResults>();
          sinceFlush.restart();
        };
        // Relies on one call per row in input order; next pairs each result with its source row.
        const AllowObserver observer = [&](const AllowResult& r) {
          chunk->emplace_back(sourceRows[next++], r);
          // A flush comes after 500 rows or 100 ms, whichever is first; 1,200 quick rows go out as
          // 500, 500, then 200 at the final flush.
          if (chunk->size() >= 500 || sinceFlush.elapsed() >= 100) flush();
        };
        try {
          if (catalogue)
            SetAllMedicinesAllowed(database, erp, medicines, on, observer);
          else
            SetAllPharmaciesAllowed(database, erp, pharmacies, on, observer);
        } catch (...) {
          // Rows saved before the error are still sent, then the exception goes on to the failure
          // handler.
          flush();
          throw;
        }
        flush();
        // The last Finish ends the pass and lets the boxes be edited again.
        return [this] {
          headerPass_ = false;
          UpdateState();
          SaveDone();
        };
      },
      [this](const QString& message) {
        // A failed pass also ends headerPass_ and counts its save as done, so savesFinished can
        // still come.
        headerPass_ = false;
        UpdateState();
        ShowGridMessage(this, QMessageBox::Critical, "提示", message);
        SaveDone();
      });
}

}  // namespace tavelo::app
