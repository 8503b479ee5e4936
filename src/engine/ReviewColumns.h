// The review grids' columns: which field fills each, its title and its
// initial width, and the rules that change widths and cell texts. The
// desktop grids and `tavelo-push list --format table` read the same table.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/Review.h"

namespace tavelo {

struct ReviewColumn {
  std::string field;  // the field-name row: the result field shown here; empty when none
  std::string title;  // the header row
  int width = 0;      // initial width in pixels; 0 = hidden
  std::string fill;   // the result field a search writes into the column (usually field)
};

// Columns shared by every grid.
inline constexpr int kReviewIdColumn = 0;      // record id, never shown
inline constexpr int kReviewNumberColumn = 1;  // "序号"
inline constexpr int kReviewCheckColumn = 2;   // "全选"
inline constexpr int kReviewAllowColumn = 3;   // "允许上传日期"
inline constexpr int kReviewFixedColumns = 2;  // columns 0 and 1 do not scroll with the cursor
inline constexpr int kReviewFooterLabelColumn = 4;
inline constexpr const char* kReviewFooterLabel = "合计:";

const std::vector<ReviewColumn>& ReviewColumns(ReviewTab tab);

// The column holding the footer's row count.
int ReviewFooterCountColumn(ReviewTab tab);
// Columns with a line on their left edge.
const std::vector<int>& ReviewBorderColumns(ReviewTab tab);
// The document tabs set off each document's lines with a line above the first.
bool ReviewHasDocumentBlocks(ReviewTab tab);
// The catalogue and pharmacy grids carry check boxes (edited in edit mode).
bool ReviewHasCheckBoxes(ReviewTab tab);
// The first column with this title, -1 when none.
int ReviewColumnTitled(ReviewTab tab, const std::string& title);

using ReviewWidths = std::vector<std::pair<int, int>>;  // column, width

// Widths a search sets before it fills the grid, by the filter it ran with.
ReviewWidths ReviewSearchWidths(ReviewTab tab, const ReviewFilter& filter);
// Widths of the mode: business mode hides the member columns of the sales
// and sale-return grids, pharmacy mode their pharmacy columns; the columns
// of the other mode come back at their initial widths.
ReviewWidths ReviewModeWidths(ReviewTab tab, bool business);

// The text a search writes into a cell from the value of its fill field:
// upload times as "yyyy-MM-dd HH:mm", allow dates as "yyyy-MM-dd".
std::string ReviewCellText(ReviewTab tab, int column, const std::string& value);
// How a cell's text is drawn: member sex and age of sales and sale returns
// as words; everything else as stored.
std::string ReviewShownText(ReviewTab tab, int column, const std::string& cellText);

// The columns a listing shows, in order: those with a width after the
// initial widths, the mode and the search's own widths.
std::vector<int> ReviewVisibleColumns(ReviewTab tab, const ReviewFilter& filter, bool business);

}  // namespace tavelo
