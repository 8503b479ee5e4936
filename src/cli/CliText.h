// Small text helpers of the held and status commands: aligned columns that
// count East Asian characters as two, CSV fields, one-line cells.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tavelo::cli {

// Columns a terminal gives the UTF-8 text.
std::size_t TextWidth(const std::string& text);
// Rows of cells (the first the titles) as aligned columns, two blanks apart.
void PrintColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows);
// Rows of cells as CSV lines (CR LF).
void PrintCsvRows(std::ostream& out, const std::vector<std::vector<std::string>>& rows);

}  // namespace tavelo::cli
