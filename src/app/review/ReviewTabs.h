// The seven review tabs of the main window.
#pragma once

#include <QWidget>

namespace tavelo::app {

// Page order of the main window's tab control.
enum class ReviewTabKind { Catalogue, StockIn, Sales, SaleReturns, StockOut, Stock, Pharmacies };

class ReviewTab : public QWidget {
  Q_OBJECT
 public:
  ReviewTab(ReviewTabKind kind, QWidget* parent = nullptr);
  ReviewTabKind kind() const { return kind_; }
  // The tab's Clear button: empties the grid and its filters.
  void Clear();

 private:
  ReviewTabKind kind_;
};

}  // namespace tavelo::app
