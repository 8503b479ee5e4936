// The grids' column widths in bin/Gridswidth.ini (GBK): one section per key,
// the key upper-cased, holding "Colcount", "Colwidths" (every column's width
// from column 0, joined by ",") and "DelFlag" (anything but "0": discard the
// section at the next load). The file is opened and closed within each call.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelo {

std::filesystem::path GridWidthsPath();  // bin/Gridswidth.ini

// The section name of a key.
std::string GridWidthsSection(const std::string& key);

// Applies the stored widths to widths (the grid's current ones, 0 = hidden):
// nothing when the stored column count differs from the grid's; a hidden
// column stays hidden and a stored 0 (or a value that is no width) changes
// nothing. False when the section does not exist. A section marked for
// discarding is erased and reads as true with nothing applied.
bool LoadGridWidths(const std::string& key, std::vector<int>& widths,
                    const std::filesystem::path& file = GridWidthsPath());

// Writes the column count and all widths; "DelFlag" keeps its value.
// Throws std::runtime_error when the file cannot be written.
void SaveGridWidths(const std::string& key, const std::vector<int>& widths,
                    const std::filesystem::path& file = GridWidthsPath());

// Marks the section for discarding at the next load; false when it does not exist.
bool DeleteGridWidths(const std::string& key, const std::filesystem::path& file = GridWidthsPath());

}  // namespace tavelo
