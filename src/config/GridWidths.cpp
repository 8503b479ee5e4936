/*
 * Stores and restores grid column widths per key in an INI file, loading the whole file through
 * IniFile on each call and saving it back whenever something changes. LoadGridWidths changes the
 * caller's vector only when the stored column count matches the grid's. DeleteGridWidths replaces
 * the section with one holding just DelFlag=1, and the next LoadGridWidths erases it.
 * SaveGridWidths rewrites only the count and the width list, so any other key of the section stays
 * as it was.
 */
#include "config/GridWidths.h"

#include <algorithm>

#include "config/IniFile.h"
#include "model/SqlText.h"
#include "util/Numbers.h"
#include "util/Paths.h"

namespace tavelo {

namespace {

constexpr const char* kColcount = "Colcount";
constexpr const char* kColwidths = "Colwidths";
constexpr const char* kDelFlag = "DelFlag";

// Trims the text and parses it as a whole number; for example, " 12 " gives 12, while "abc" or
// empty text gives otherwise.
long long NumberOr(const std::string& text, long long otherwise) {
  long long n = 0;
  return ParseWholeNumber(Trim(text), n) ? n : otherwise;
}

// Errors are swallowed into ec, so a folder that cannot be made only shows up when the save itself
// fails; a bare file name has no parent and is skipped.
void MakeFolder(const std::filesystem::path& file) {
  std::error_code ec;
  if (!file.parent_path().empty()) std::filesystem::create_directories(file.parent_path(), ec);
}

}  // namespace

std::filesystem::path GridWidthsPath() { return BinFolder() / "Gridswidth.ini"; }

// Upper-casing maps every spelling of a key to one section name.
std::string GridWidthsSection(const std::string& key) { return ToUpperAscii(key); }

bool LoadGridWidths(const std::string& key, std::vector<int>& widths, const std::filesystem::path& file) {
  const std::string section = GridWidthsSection(key);
  IniFile ini = IniFile::Load(file);
  if (!ini.HasSection(section)) return false;
  // A missing or non-numeric Colcount reads as 0, which then fails to match any non-empty grid.
  const long long count = NumberOr(ini.Get(section, kColcount).value_or(""), 0);
  std::string list = Trim(ini.Get(section, kColwidths).value_or(""));
  // The discard flag is checked before the count, so a flagged section is erased and saved even
  // when its widths would not fit; the caller's widths stay untouched and the result is true.
  if (Trim(ini.Get(section, kDelFlag).value_or("0")) != "0") {
    ini.EraseSection(section);
    ini.Save(file, false);
    return true;
  }
  // The section exists but belongs to another layout, for example Colcount=5 for a grid of 6
  // columns, so nothing is applied.
  if (count != static_cast<long long>(widths.size())) return true;
  // Walks the comma list one column at a time and stops when it runs out, so trailing columns keep
  // their widths. For example, "80, 0,120" over {50,0,60} gives {80,0,120}: column 1 was hidden
  // and stays 0.
  for (std::size_t column = 0; column < widths.size() && !list.empty(); ++column) {
    const std::size_t comma = list.find(',');
    const std::string number = list.substr(0, comma);
    list = comma == std::string::npos ? std::string() : Trim(list.substr(comma + 1));
    const long long width = NumberOr(number, 0);
    // The 1..100000 bound also keeps the cast to int in range.
    if (widths[column] != 0 && width > 0 && width <= 100000) widths[column] = static_cast<int>(width);
  }
  return true;
}

void SaveGridWidths(const std::string& key, const std::vector<int>& widths, const std::filesystem::path& file) {
  const std::string section = GridWidthsSection(key);
  MakeFolder(file);
  IniFile ini = IniFile::Load(file);
  std::string list;
  // Negative widths are written as 0; for example, {80,-3,120} becomes "80,0,120".
  for (std::size_t c = 0; c < widths.size(); ++c) list += (c ? "," : "") + std::to_string(std::max(widths[c], 0));
  ini.Set(section, kColcount, std::to_string(widths.size()));
  ini.Set(section, kColwidths, list);
  ini.Save(file, false);
}

bool DeleteGridWidths(const std::string& key, const std::filesystem::path& file) {
  const std::string section = GridWidthsSection(key);
  IniFile ini = IniFile::Load(file);
  if (!ini.HasSection(section)) return false;
  // Erasing first and then Set recreates the section at the end of the file, holding only
  // DelFlag=1, so the stored widths are gone at once while the section still exists for the next
  // load.
  ini.EraseSection(section);
  ini.Set(section, kDelFlag, "1");
  ini.Save(file, false);
  return true;
}

}  // namespace tavelo
