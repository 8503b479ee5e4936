// The seven review tabs of the main window: a filter bar over a grid. The
// searches and the allow saves run on the tab's own database connection,
// off the window's thread. The stock history and the four document logs are
// read in pages as the grid scrolls (ReviewModel::StartPaged), their count
// on a second connection; the catalogue, the pharmacies and the current
// stock (small answers) fill the grid at once.
#pragma once

#include <QDateEdit>
#include <QWidget>

#include "app/review/ReviewConnection.h"
#include "app/review/ReviewGrid.h"
#include "app/review/ReviewModel.h"
#include "model/UnitTaveloType.h"
#include "store/Connection.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tavelo::app {

// Page order of the main window's tab control.
enum class ReviewTabKind { Catalogue, StockIn, Sales, SaleReturns, StockOut, Stock, Pharmacies };

// The tab's number in the window's names (TabSheet1, AdvGrid1, ...).
int ReviewTabNumber(ReviewTabKind kind);
QString ReviewTabCaption(ReviewTabKind kind);

// The upload-date picker: a day, or blank (Delete blanks it).
class UploadDateEdit : public QDateEdit {
  Q_OBJECT
 public:
  explicit UploadDateEdit(QWidget* parent = nullptr);
  bool IsBlank() const;
  void SetBlank();
  // "yyyy-MM-dd", empty when blank.
  QString DayText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class ReviewTab : public QWidget {
  Q_OBJECT
 public:
  ReviewTab(ReviewTabKind kind, QWidget* parent = nullptr);

  ReviewTabKind kind() const { return kind_; }
  // The tab's Clear button: empties the filter edits (not the check boxes,
  // not the date) and the grid, which keeps one empty row.
  void Clear();
  // The configured ERP kind and connection, after each start-up sequence.
  void SetErp(const TTaveloErp& erp, const OdbcOptions& odbc);
  // Business mode hides the member columns of the sales grids, pharmacy
  // mode their pharmacy columns.
  void SetBusinessMode(bool business);
  // The grid's widths in bin/Gridswidth.ini; false when nothing was read or written.
  bool LoadWidths();
  bool SaveWidths();

  // Where the tab's connection comes from (tests give another database).
  void SetDatabaseFactory(ReviewConnection::DatabaseFactory factory);
  // Rows per page of the paged searches (tests make it small).
  void SetPageRows(std::size_t rows) { pageRows_ = rows; }

  ReviewGrid* grid() const { return grid_; }
  ReviewModel* model() const { return model_; }
  bool searching() const { return searching_; }
  int pendingSaves() const { return pendingSaves_; }

 public slots:
  // The search button.
  void Search();

 signals:
  // A text for the window's "注意:" field.
  void statusMessage(const QString& text);
  // A search ended: filled (or left empty for the database kind), or not run
  // because of a database error.
  void searchFinished(bool filled);
  // The last pending allow save has ended.
  void savesFinished();

 private:
  ::tavelo::ReviewTab coreTab() const;
  ReviewFilter FilterFromBar() const;
  bool CanEdit() const;
  void UpdateState();
  void ApplySearchWidths(const ReviewFilter& filter);
  // paged: the model holds the search's first page already.
  void FinishSearch(quint64 generation, ReviewResult& result, const ReviewFilter& filter, bool paged = false);
  void OneRowToggled(int sourceRow, bool on);
  void HeaderToggled(bool on);
  void SaveDone();

  QLineEdit* AddEdit(const QString& name, const QString& label);
  QCheckBox* AddCheck(const QString& name, const QString& text, const char* colour, bool on);

  ReviewTabKind kind_;
  TTaveloErp erp_;
  ReviewModel* model_;
  ReviewGrid* grid_;
  ReviewConnection* connection_;
  // The count queries of paged searches: a year's count must not hold up the pages.
  ReviewConnection* countConnection_;
  std::string connectionText_;

  QWidget* bar_;
  std::vector<QLineEdit*> edits_;
  QLineEdit* code_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* manufacturer_ = nullptr;  // the document number on the document tabs
  QLineEdit* address_ = nullptr;
  QCheckBox* edit_ = nullptr;
  QCheckBox* selected_ = nullptr;
  QCheckBox* current_ = nullptr;
  UploadDateEdit* date_ = nullptr;
  QPushButton* search_;
  QPushButton* clear_;
  QLabel* busy_;

  std::size_t pageRows_ = kReviewPageRows;
  bool searching_ = false;
  quint64 searchGeneration_ = 0;
  int pendingSaves_ = 0;
  bool headerPass_ = false;  // the header box's pass is under way: no other edits meanwhile
};

}  // namespace tavelo::app
