/*
 * Measures and lays out UTF-8 text for terminal tables and CSV output. TextWidth decodes each
 * UTF-8 sequence and counts code points in the wide East Asian and emoji ranges as two columns.
 * PrintColumns flattens line breaks and tabs in every cell, pads each cell to its column's widest
 * by TextWidth, and PrintCsvRows quotes fields only where CSV needs it.
 */
#include "cli/CliText.h"

namespace tavelo::cli {

namespace {

// Code point ranges a terminal shows two columns wide; 0x303F is left out of the CJK block.
bool Wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return s;
}

// Quotes only a field holding a comma, quote, CR or LF, doubling inner quotes: a"b becomes "a""b".
std::string CsvField(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string quoted = "\"";
  for (const char c : v) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::size_t TextWidth(const std::string& s) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // continuation byte or 0xF8 and above gives 0 and counts as one column, as does a sequence cut
    // short by the end of the text.
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++width;
      ++i;
      continue;
    }
    // 0x7F >> n keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For E4 B8 AD: 0x4, then 0x138, then 0x4E2D, which Wide counts as two.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    width += Wide(c) ? 2 : 1;
    i += n;
  }
  return width;
}

void PrintColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) {
      // Rows may differ in length; widths grows to the longest row, and each column's width covers
      // every row, titles included.
      if (widths.size() <= c) widths.push_back(0);
      widths[c] = std::max(widths[c], TextWidth(OneLine(row[c])));
    }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::string cell = OneLine(row[c]);
      if (c) line += "  ";
      line += cell;
      // The last cell of a line gets no padding, and trailing blanks are stripped so empty
      // trailing cells leave none.
      if (c + 1 < row.size()) line.append(widths[c] - TextWidth(cell), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
}

void PrintCsvRows(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) out << (c ? "," : "") << CsvField(row[c]);
    out << "\r\n";
  }
}

}  // namespace tavelo::cli
