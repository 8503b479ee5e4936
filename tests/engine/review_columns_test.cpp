// The review grids' column table: the frame every grid shares, which columns
// a search and a mode leave visible, and the cell texts.
#include <gtest/gtest.h>

#include "engine/ReviewColumns.h"

namespace tavelo::testing {
namespace {

// The seven tabs, in the order that the column counts and the loop index of
// EveryGridSharesItsFrame follow.
const std::vector<ReviewTab> kTabs = {ReviewTab::Catalogue, ReviewTab::Stock,       ReviewTab::StockIn,
                                      ReviewTab::StockOut,  ReviewTab::Sales,       ReviewTab::SaleReturns,
                                      ReviewTab::Pharmacies};

TEST(ReviewColumns, EveryGridSharesItsFrame) {
  // counts[t] belongs to kTabs[t]: the catalogue and stock tables have 15 columns, the stock-in
  // and stock-out tables 26, the sales and sale-return tables 32, and the pharmacy table 11.
  const std::vector<std::size_t> counts = {15, 15, 26, 26, 32, 32, 11};
  for (std::size_t t = 0; t < kTabs.size(); ++t) {
    const auto& columns = ReviewColumns(kTabs[t]);
    ASSERT_EQ(columns.size(), counts[t]) << t;
    EXPECT_EQ(columns[kReviewIdColumn].title, "ord");
    // The id column is hidden by width 0 yet still names a query field, so its value reaches the
    // grid without being drawn.
    EXPECT_EQ(columns[kReviewIdColumn].width, 0);
    EXPECT_FALSE(columns[kReviewIdColumn].field.empty());
    EXPECT_EQ(columns[kReviewNumberColumn].title, "序号");
    EXPECT_EQ(columns[kReviewNumberColumn].width, 40);
    EXPECT_EQ(columns[kReviewCheckColumn].title, "全选");
    // The check column is 60 wide only on tabs that have check boxes. On the others a width of 0
    // hides it.
    EXPECT_EQ(columns[kReviewCheckColumn].width, ReviewHasCheckBoxes(kTabs[t]) ? 60 : 0) << t;
    EXPECT_EQ(columns[kReviewAllowColumn].title, "允许上传日期");
    // Every tab keeps the allow column's title, but only the tabs with check boxes bind it to
    // allowTime.
    EXPECT_EQ(columns[kReviewAllowColumn].field, ReviewHasCheckBoxes(kTabs[t]) ? "allowTime" : "") << t;
    // The last column is the hidden message column with no field. On the catalogue its text comes
    // through the fill uploadNote, as the last check below shows.
    EXPECT_EQ(columns.back().title, "提示信息");
    EXPECT_EQ(columns.back().width, 0);
    EXPECT_EQ(columns.back().field, "");
    // The footer's count sits under a shown column, and every border too.
    EXPECT_GT(columns[ReviewFooterCountColumn(kTabs[t])].width, 0) << t;
    // A border column with width 0 would be drawn on a hidden column, so each border is checked
    // against a shown width.
    for (int c : ReviewBorderColumns(kTabs[t])) EXPECT_GT(columns[c].width, 0) << t << " " << c;
  }
  // The footer's count column differs per tab: on sales it sits under the sale date, and on
  // stock-out under the return date.
  EXPECT_EQ(ReviewColumns(ReviewTab::Sales)[ReviewFooterCountColumn(ReviewTab::Sales)].title, "销售日期");
  EXPECT_EQ(ReviewColumns(ReviewTab::StockOut)[ReviewFooterCountColumn(ReviewTab::StockOut)].title, "退货日期");
  EXPECT_EQ(ReviewColumns(ReviewTab::Catalogue)[ReviewBorderColumns(ReviewTab::Catalogue)[0]].title, "上传时间");
  EXPECT_EQ(ReviewColumns(ReviewTab::Catalogue).back().fill, "uploadNote");
}

// Maps column indices to their titles through the tab's table, so visible-column lists compare as
// readable strings and not as numbers.
std::vector<std::string> Titles(ReviewTab tab, const std::vector<int>& columns) {
  std::vector<std::string> out;
  for (int c : columns) out.push_back(ReviewColumns(tab)[c].title);
  return out;
}

TEST(ReviewColumns, SearchAndModeDecideWhatIsVisible) {
  using Titles_ = std::vector<std::string>;
  struct Case {
    const char* what;
    ReviewTab tab;
    ReviewFilter filter;
    bool business;
    Titles_ expected;
  };
  ReviewFilter edit;
  edit.edit = true;
  ReviewFilter current;
  current.current = true;
  // The cases show what each switch adds. Edit mode adds the check and message columns, current
  // stock drops the upload time, and business mode puts the pharmacy code and name into sale
  // returns.
  const std::vector<Case> cases = {
      {"catalogue", ReviewTab::Catalogue, {}, false,
       {"序号", "允许上传日期", "药品编码", "药品商品名", "药品通用名", "规格", "生产企业名称", "单位", "上传时间"}},
      {"catalogue in edit mode", ReviewTab::Catalogue, edit, false,
       {"序号", "全选", "允许上传日期", "药品编码", "药品商品名", "药品通用名", "规格", "生产企业名称", "单位",
        "上传时间", "提示信息"}},
      {"stock", ReviewTab::Stock, {}, false,
       {"序号", "药品编码", "药品商品名", "药品通用名", "规格", "生产企业名称", "单位", "库存数量", "上传时间"}},
      {"current stock", ReviewTab::Stock, current, false,
       {"序号", "药品编码", "药品商品名", "药品通用名", "规格", "生产企业名称", "单位", "库存数量"}},
      {"sales, pharmacy mode", ReviewTab::Sales, {}, false,
       {"序号", "销售单号", "销售日期", "销售总金额", "会员手机", "会员名称", "会员性别", "会员年龄", "药品编码",
        "药品商品名", "药品通用名", "规格", "生产企业名称", "数量", "单位", "单价", "金额", "批次号", "生产日期",
        "有效期至", "上传时间", "上传日志"}},
      {"sale returns, business mode", ReviewTab::SaleReturns, {}, true,
       {"序号", "销退单号", "药房编码", "药房名称", "销退日期", "销退总金额", "药品编码", "药品商品名", "药品通用名",
        "规格", "生产企业名称", "数量", "单位", "单价", "金额", "批次号", "生产日期", "有效期至", "上传时间"}},
      {"stock-out", ReviewTab::StockOut, {}, false,
       {"序号", "退货单号", "退货日期", "退货总金额", "药品编码", "药品商品名", "药品通用名", "规格", "生产企业名称",
        "数量", "单位", "单价", "金额", "批次号", "生产日期", "有效期至", "上传时间"}},
      {"pharmacies", ReviewTab::Pharmacies, {}, true, {"序号", "允许上传日期", "药房编码", "药房名称", "药房地址", "上传时间"}},
      {"pharmacies in edit mode", ReviewTab::Pharmacies, edit, true,
       {"序号", "全选", "允许上传日期", "药房编码", "药房名称", "药房地址", "上传时间"}},
  };
  // ReviewVisibleColumns takes the tab, the filter and the business flag. The hidden id column
  // never appears in any expected list.
  for (const auto& c : cases)
    EXPECT_EQ(Titles(c.tab, ReviewVisibleColumns(c.tab, c.filter, c.business)), c.expected) << c.what;

  // The catalogue's edit mode narrows the upload time for the message.
  const auto widths = ReviewSearchWidths(ReviewTab::Catalogue, edit);
  // ReviewWidths are pairs of column index and width. Catalogue edit mode sets three of them, and
  // the message column is assumed to be the one at 14.
  EXPECT_EQ(widths, (ReviewWidths{{2, 60}, {11, 90}, {14, 120}}));
  // In business mode the catalogue gets no extra widths, so its widths come from the search alone.
  EXPECT_TRUE(ReviewModeWidths(ReviewTab::Catalogue, true).empty());
}

TEST(ReviewColumns, CellTextsAndDrawnTexts) {
  struct Case {
    ReviewTab tab;
    const char* title;
    const char* value;
    const char* cell;
    const char* shown;
  };
  // ReviewCellText stores the value and ReviewShownText draws it. The allow date is cut to the day
  // on the catalogue and the pharmacy tab, even with a ".000" fraction, but is kept whole on
  // stock. A sale's upload time is cut to the minute, for example "2020-05-01 14:03:59" becomes
  // "2020-05-01 14:03".
  const std::vector<Case> cases = {
      {ReviewTab::Catalogue, "允许上传日期", "2020-05-01 14:03:59", "2020-05-01", "2020-05-01"},
      {ReviewTab::Pharmacies, "允许上传日期", "2020-05-01 14:03:59.000", "2020-05-01", "2020-05-01"},
      {ReviewTab::Stock, "允许上传日期", "2020-05-01 14:03:59", "2020-05-01 14:03:59", "2020-05-01 14:03:59"},
      {ReviewTab::Sales, "上传时间", "2020-05-01 14:03:59", "2020-05-01 14:03", "2020-05-01 14:03"},
      {ReviewTab::Catalogue, "上传时间", "", "", ""},
      {ReviewTab::Catalogue, "提示信息", "药监码缺失", "药监码缺失", "药监码缺失"},
      // Sex and age are words only when drawn; the cell keeps its value.
      {ReviewTab::Sales, "会员性别", "2", "2", "女"},
      {ReviewTab::SaleReturns, "会员性别", "3", "3", "未知"},
      {ReviewTab::Sales, "会员性别", "男", "男", "男"},
      {ReviewTab::Sales, "会员年龄", "0", "0", ""},
      {ReviewTab::Sales, "会员年龄", "40", "40", "40"},
      {ReviewTab::Sales, "数量", "0", "0", "0"},
  };
  for (const auto& c : cases) {
    // ReviewColumnTitled gives a negative index when no column has the title. The ASSERT stops
    // before that index is used.
    const int column = ReviewColumnTitled(c.tab, c.title);
    ASSERT_GE(column, 0) << c.title;
    const std::string cell = ReviewCellText(c.tab, column, c.value);
    EXPECT_EQ(cell, c.cell) << c.title << " " << c.value;
    // The shown text is computed from the cell text, not from the raw value, so the two steps
    // chain. The sex "2" stays "2" in the cell and is drawn as "女".
    EXPECT_EQ(ReviewShownText(c.tab, column, cell), c.shown) << c.title << " " << c.value;
  }
}

}  // namespace
}  // namespace tavelo::testing
