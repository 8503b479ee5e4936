// One review grid's rows: the columns of the core's column table, the cells
// filled from a search's result, the check boxes of the catalogue and
// pharmacy grids, and sorting. Cells are made when drawn, so a grid of
// 100,000 rows costs what its rows cost and no more.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <unordered_map>
#include <vector>

#include "db/Database.h"
#include "engine/ReviewColumns.h"

namespace tavelo::app {

enum ReviewRole {
  CellTextRole = Qt::UserRole + 1,  // the text stored in the cell (before the drawing rules)
  FieldNameRole,                    // header: the field-name row
  BlockStartRole,                   // true on the first line of a document after another
};

class ReviewModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ReviewModel(::tavelo::ReviewTab tab, QObject* parent = nullptr);

  ::tavelo::ReviewTab tab() const { return tab_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // A click on a check box asks for the change (checkToggled); the box moves
  // when the tab has decided (SetChecked).
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // One data row per result row, in result order.
  void Fill(db::Rows rows);
  // No data rows; one empty row stays so the cursor has a cell.
  void Clear();
  int dataRows() const { return static_cast<int>(rows_.size()); }
  bool IsDataRow(int viewRow) const { return viewRow >= 0 && viewRow < dataRows(); }
  // Changes with every Fill and Clear: work started on older rows is dropped.
  quint64 generation() const { return generation_; }

  // The can-edit rule of the check boxes.
  void SetCheckable(bool checkable);
  bool checkable() const { return checkable_; }

  int SourceRow(int viewRow) const { return order_.at(static_cast<std::size_t>(viewRow)); }
  int ViewRow(int sourceRow) const { return position_.at(static_cast<std::size_t>(sourceRow)); }
  bool IsChecked(int sourceRow) const { return checked_.at(static_cast<std::size_t>(sourceRow)) != 0; }
  void SetChecked(int sourceRow, bool checked);
  // Column 3 of a row after an allow decision was saved.
  void SetAllowText(int sourceRow, const std::string& text);
  // The text stored in a cell of a data row (dates already formatted).
  std::string CellText(int sourceRow, int column) const;
  // What the cell shows, as copied and searched.
  QString ShownText(int viewRow, int column) const;

 signals:
  void checkToggled(int sourceRow, bool checked);

 private:
  void RowChanged(int sourceRow, int first, int last);

  ::tavelo::ReviewTab tab_;
  const std::vector<ReviewColumn>& columns_;
  db::Rows rows_;
  std::vector<int> fill_;      // per column: the result column that fills it, -1 none
  std::vector<char> checked_;  // per source row
  std::unordered_map<int, std::string> allowText_;
  std::vector<int> order_;     // view row -> source row
  std::vector<int> position_;  // source row -> view row
  bool checkable_ = false;
  quint64 generation_ = 0;
};

}  // namespace tavelo::app
