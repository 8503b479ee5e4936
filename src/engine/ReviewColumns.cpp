/*
 * Builds the column table of each review grid once per process and answers questions about it:
 * which columns show, which carry a left border, where the footer count goes, and how a stored
 * value becomes cell text. ReviewColumns hands out references to function-local static vectors, so
 * every function here reads the same positions. The search and mode width lists are overlays that
 * ReviewVisibleColumns applies over the initial widths, the later list winning. The border
 * columns, the footer count column and the kReview*Column constants are hard-coded positions that
 * hold only while the lists below keep their order.
 */
#include "engine/ReviewColumns.h"

#include "model/SqlText.h"

namespace tavelo {

namespace {

// The fill is the field itself, so a search writes a field's value into that field's own column;
// in the shown lists only the catalogue's last column names a different fill.
ReviewColumn Col(const char* field, const char* title, int width) { return ReviewColumn{field, title, width, field}; }

// Fifteen columns. Positions 0 to 3 match the shared kReview*Column constants, and index 11
// ("上传时间") is the one border column ReviewBorderColumns lists for the catalogue.
std::vector<ReviewColumn> CatalogueColumns() {
  return {
      Col("medicineId", "ord", 0),
      Col("", "序号", 40),
      Col("", "全选", 60),
      Col("allowTime", "允许上传日期", 110),
      Col("medicineCode", "药品编码", 84),
      Col("medicineName", "药品商品名", 92),
      Col("medicineCommonName", "药品通用名", 110),
      Col("specification", "规格", 84),
      Col("manufacturer", "生产企业名称", 130),
      Col("medicineUnit", "单位", 72),
      Col("uploadFlag", "上传标志", 0),
      Col("uploadTime", "上传时间", 150),
      Col("uploadNote", "上传日志", 0),
      Col("uploadBill", "单据标志", 0),
      // Shown in edit mode only, with the entry's upload note.
      ReviewColumn{"", "提示信息", 0, "uploadNote"},
  };
}

// Keeps catalogue indices 0 to 9, from the id to the unit, then appends five columns. That gives
// 15: stockQuantity at 10, uploadFlag 11, uploadTime 12, uploadNote 13 and the hint column 14,
// with no "单据标志".
std::vector<ReviewColumn> StockColumns() {
  std::vector<ReviewColumn> c = CatalogueColumns();
  c.resize(10);
  // The id field changes and the check column is hidden. The allow-date column keeps its title but
  // has no field, so no search fills it and it stays hidden.
  c[0] = Col("stockId", "ord", 0);
  c[2].width = 0;
  c[3] = Col("", "允许上传日期", 0);
  c.push_back(Col("stockQuantity", "库存数量", 84));
  c.push_back(Col("uploadFlag", "上传标志", 0));
  c.push_back(Col("uploadTime", "上传时间", 150));
  c.push_back(Col("uploadNote", "上传日志", 0));
  c.push_back(Col("", "提示信息", 0));
  return c;
}

// Stock-in and stock-out differ in the id field, three titles and one width.
std::vector<ReviewColumn> StockDocumentColumns(bool out) {
  // Twenty-six columns. Medicine code at 9, quantity at 15 and upload time at 23 are the border
  // positions ReviewBorderColumns gives both stock document tabs; orderTime at 5 is their footer
  // count column.
  return {
      Col(out ? "stockOutId" : "stockInId", "ord", 0),
      Col("", "序号", 40),
      Col("", "全选", 0),
      Col("", "允许上传日期", 0),
      Col("sourceOrderCode", out ? "退货单号" : "入库单号", 140),
      Col("orderTime", out ? "退货日期" : "入库日期", 110),
      Col("orderAmount", out ? "退货总金额" : "入库总金额", out ? 84 : 92),
      Col("couponAmount", "优惠金额", 0),
      Col("payAmount", "实付金额", 0),
      Col("medicineCode", "药品编码", 84),
      Col("medicineName", "药品商品名", 92),
      Col("medicineCommonName", "药品通用名", 110),
      Col("specification", "规格", 84),
      Col("manufacturer", "生产企业名称", 130),
      Col("medicineUnit", "单位", 0),
      Col("quantity", "数量", 84),
      Col("unitName", "单位", 64),
      Col("unitPrice", "单价", 72),
      Col("totalPrice", "金额", 84),
      Col("batchNumber", "批次号", 130),
      Col("productionDate", "生产日期", 110),
      Col("expiringDate", "有效期至", 110),
      Col("uploadFlag", "上传标志", 0),
      Col("uploadTime", "上传时间", 150),
      Col("uploadNote", "上传日志", 0),
      Col("", "提示信息", 0),
  };
}

std::vector<ReviewColumn> SaleColumns(bool returns) {
  // Thirty-two columns: the pharmacy columns at 5 and 6 and the member columns at 11 to 14 are
  // those ReviewModeWidths toggles. orderTime at 7 is the footer count column, and 15, 21 and 29
  // are the border columns.
  return {
      Col(returns ? "saleOrderReturnedId" : "saleOrderId", "ord", 0),
      Col("", "序号", 40),
      Col("", "全选", 0),
      Col("", "允许上传日期", 0),
      Col("sourceOrderCode", returns ? "销退单号" : "销售单号", 140),
      Col("pharmacyCode", "药房编码", 72),
      Col("pharmacyName", "药房名称", 84),
      Col("orderTime", returns ? "销退日期" : "销售日期", 110),
      Col("orderAmount", returns ? "销退总金额" : "销售总金额", 84),
      Col("couponAmount", "优惠金额", 0),
      Col("payAmount", "实付金额", 0),
      Col("patientMobile", "会员手机", 92),
      Col("patientName", "会员名称", 84),
      Col("patientSex", "会员性别", 84),
      Col("patientAge", "会员年龄", 84),
      Col("medicineCode", "药品编码", 84),
      Col("medicineName", "药品商品名", 92),
      Col("medicineCommonName", "药品通用名", 110),
      Col("specification", "规格", 84),
      Col("manufacturer", "生产企业名称", 130),
      Col("medicineUnit", "单位", 0),
      Col("quantity", "数量", 84),
      Col("unitName", "单位", 64),
      Col("unitPrice", "单价", 72),
      Col("totalPrice", "金额", 84),
      Col("batchNumber", "批次号", 130),
      Col("productionDate", "生产日期", 92),
      Col("expiringDate", "有效期至", 92),
      Col("uploadFlag", "上传标志", 0),
      Col("uploadTime", "上传时间", returns ? 150 : 100),
      Col("uploadNote", "上传日志", returns ? 0 : 120),
      Col("", "提示信息", 0),
  };
}

std::vector<ReviewColumn> PharmacyColumns() {
  // Eleven columns; upload time at 8 is the border column and the pharmacy name at 5 takes the
  // footer count.
  return {
      Col("pharmacyId", "ord", 0),
      Col("", "序号", 40),
      Col("", "全选", 60),
      Col("allowTime", "允许上传日期", 150),
      Col("pharmacyCode", "药房编码", 84),
      Col("pharmacyName", "药房名称", 150),
      Col("pharmacyAddress", "药房地址", 310),
      Col("uploadFlag", "上传标志", 0),
      Col("uploadTime", "上传时间", 150),
      Col("uploadNote", "上传日志", 0),
      Col("", "提示信息", 0),
  };
}

bool IsSaleTab(ReviewTab tab) { return tab == ReviewTab::Sales || tab == ReviewTab::SaleReturns; }

// A column of the table by its position; the title's column must exist.
int Titled(ReviewTab tab, const char* title) { return ReviewColumnTitled(tab, title); }

}  // namespace

const std::vector<ReviewColumn>& ReviewColumns(ReviewTab tab) {
  // Function-local statics are built on the first call, and C++11 makes that initialisation
  // thread-safe. The returned references stay valid for the rest of the program.
  static const std::vector<ReviewColumn> catalogue = CatalogueColumns(), stock = StockColumns(),
                                         stockIn = StockDocumentColumns(false), stockOut = StockDocumentColumns(true),
                                         sales = SaleColumns(false), returns = SaleColumns(true),
                                         pharmacies = PharmacyColumns();
  switch (tab) {
    case ReviewTab::Catalogue: return catalogue;
    case ReviewTab::Stock: return stock;
    case ReviewTab::StockIn: return stockIn;
    case ReviewTab::StockOut: return stockOut;
    case ReviewTab::Sales: return sales;
    case ReviewTab::SaleReturns: return returns;
    case ReviewTab::Pharmacies: return pharmacies;
  }
  // Reached only for a value outside the listed enumerators.
  return catalogue;
}

// Index 7 is orderTime in both sale grids. Index 5 is the medicine name in the catalogue and stock
// grids, orderTime in the stock documents and the pharmacy name in the pharmacy grid.
int ReviewFooterCountColumn(ReviewTab tab) { return IsSaleTab(tab) ? 7 : 5; }

const std::vector<int>& ReviewBorderColumns(ReviewTab tab) {
  // Each position is the column right after a group: medicine code, quantity and upload time. The
  // stock grid has no borders.
  static const std::vector<int> catalogue = {11}, stockDocuments = {9, 15, 23}, sales = {15, 21, 29},
                                pharmacies = {8}, none = {};
  switch (tab) {
    case ReviewTab::Catalogue: return catalogue;
    case ReviewTab::StockIn:
    case ReviewTab::StockOut: return stockDocuments;
    case ReviewTab::Sales:
    case ReviewTab::SaleReturns: return sales;
    case ReviewTab::Pharmacies: return pharmacies;
    case ReviewTab::Stock: return none;
  }
  return none;
}

bool ReviewHasDocumentBlocks(ReviewTab tab) {
  return tab == ReviewTab::StockIn || tab == ReviewTab::StockOut || IsSaleTab(tab);
}

bool ReviewHasCheckBoxes(ReviewTab tab) { return tab == ReviewTab::Catalogue || tab == ReviewTab::Pharmacies; }

// Linear scan that returns the first match. In the document grids "单位" therefore resolves to
// medicineUnit (14 or 20), not unitName two columns later.
int ReviewColumnTitled(ReviewTab tab, const std::string& title) {
  const auto& columns = ReviewColumns(tab);
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].title == title) return static_cast<int>(i);
  return -1;
}

ReviewWidths ReviewSearchWidths(ReviewTab tab, const ReviewFilter& filter) {
  switch (tab) {
    case ReviewTab::Catalogue:
      // Catalogue edit mode shows the check boxes, narrows the upload time from 150 to 90 and
      // opens the hint column at 120. Outside edit mode both extra columns are hidden.
      return {{kReviewCheckColumn, filter.edit ? 60 : 0},
              {Titled(tab, "上传时间"), filter.edit ? 90 : 150},
              {Titled(tab, "提示信息"), filter.edit ? 120 : 0}};
    case ReviewTab::Stock:
      // A search with filter.current hides the stock grid's upload time; the check column is
      // always hidden there.
      return {{kReviewCheckColumn, 0}, {Titled(tab, "上传时间"), filter.current ? 0 : 150}};
    case ReviewTab::Pharmacies:
      return {{kReviewCheckColumn, filter.edit ? 60 : 0}};
    default:
      return {};
  }
}

ReviewWidths ReviewModeWidths(ReviewTab tab, bool business) {
  // Each title looked up must exist in both sale grids, because the returned position indexes
  // columns directly.
  if (!IsSaleTab(tab)) return {};
  const auto& columns = ReviewColumns(tab);
  ReviewWidths widths;
  for (const char* title : {"药房编码", "药房名称"}) {
    const int c = Titled(tab, title);
    // Business mode keeps the pharmacy columns at their initial widths (72 and 84) and zeroes the
    // member columns; pharmacy mode does the reverse.
    widths.emplace_back(c, business ? columns[c].width : 0);
  }
  for (const char* title : {"会员手机", "会员名称", "会员性别", "会员年龄"}) {
    const int c = Titled(tab, title);
    widths.emplace_back(c, business ? 0 : columns[c].width);
  }
  return widths;
}

std::string ReviewCellText(ReviewTab tab, int column, const std::string& value) {
  const auto& columns = ReviewColumns(tab);
  // Empty values and out-of-range columns come back unchanged. Matching uses fill, so the
  // catalogue's hint column, whose fill is uploadNote, is trimmed like any uploadNote column.
  if (value.empty() || column < 0 || column >= static_cast<int>(columns.size())) return value;
  const std::string& fill = columns[column].fill;
  // substr clamps, so a value shorter than 16 or 10 characters comes back whole.
  if (fill == "uploadTime") return value.substr(0, 16);
  if (fill == "allowTime") return value.substr(0, 10);
  return value;
}

std::string ReviewShownText(ReviewTab tab, int column, const std::string& cellText) {
  const auto& columns = ReviewColumns(tab);
  // Matching uses field, not fill, and only the two sale grids translate codes.
  if (!IsSaleTab(tab) || column < 0 || column >= static_cast<int>(columns.size())) return cellText;
  const std::string& field = columns[column].field;
  if (field == "patientSex") {
    // Sex codes 0 to 3 become words; any other code is drawn as stored. An age of "0" is drawn
    // empty.
    if (cellText == "0") return "";
    if (cellText == "1") return "男";
    if (cellText == "2") return "女";
    if (cellText == "3") return "未知";
  } else if (field == "patientAge" && cellText == "0") {
    return "";
  }
  return cellText;
}

std::vector<int> ReviewVisibleColumns(ReviewTab tab, const ReviewFilter& filter, bool business) {
  std::vector<int> widths;
  // Initial widths, then the mode overlay, then the search overlay; a later list overwrites an
  // earlier one. In the catalogue outside edit mode, column 2 starts at 60, is zeroed by the
  // search widths and is left out.
  for (const auto& c : ReviewColumns(tab)) widths.push_back(c.width);
  for (const auto& [column, width] : ReviewModeWidths(tab, business)) widths[column] = width;
  for (const auto& [column, width] : ReviewSearchWidths(tab, filter)) widths[column] = width;
  std::vector<int> visible;
  // The id column has width 0 in every list, so it is never among the visible columns.
  for (std::size_t c = 0; c < widths.size(); ++c)
    if (widths[c] > 0) visible.push_back(static_cast<int>(c));
  return visible;
}

std::string ReviewDisplayText(ReviewTab tab, const std::string& field, const std::string& value) {
  const auto& columns = ReviewColumns(tab);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // Matches on fill using EqualsNoCase and stops at the first match. For "uploadNote" in the
    // catalogue, that is column 12, not the hint column 14.
    if (EqualsNoCase(columns[c].fill, field)) {
      const int column = static_cast<int>(c);
      // Applies the cell formatting first, then the display translation, in the order a search
      // fills a cell and the grid draws it.
      return ReviewShownText(tab, column, ReviewCellText(tab, column, value));
    }
  }
  // A field that fills no column passes through untouched.
  return value;
}

}  // namespace tavelo
