// tavelo-push list: the review tabs' searches on the configured database,
// as the tab's grid in text (aligned, with its titles), CSV or JSON.
#include <ctime>
#include <iostream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "config/Settings.h"
#include "engine/Review.h"
#include "engine/ReviewColumns.h"
#include "model/SqlText.h"
#include "util/Clock.h"

namespace tavelo::cli {

namespace {

constexpr const char* kListUsage =
    "usage: tavelo-push list catalogue|stock|stock-in|stock-out|sales|sale-returns|pharmacies\n"
    "         [--edit] [--unselected] [--current] [--code C] [--name N] [--manufacturer M]\n"
    "         [--address A] [--document D] [--date YYYY-MM-DD] [--format table|csv|json]\n";

int Usage(const std::string& problem) {
  std::cerr << "tavelo-push list: " << problem << "\n" << kListUsage;
  return 2;
}

struct TabEntry {
  const char* name;
  ReviewTab tab;
  std::set<std::string> options;  // the filter bar of the tab
};

const std::vector<TabEntry>& Tabs() {
  static const std::set<std::string> documents = {"--name", "--document", "--date"};
  static const std::vector<TabEntry> tabs = {
      {"catalogue", ReviewTab::Catalogue, {"--code", "--name", "--manufacturer", "--edit", "--unselected"}},
      {"stock", ReviewTab::Stock, {"--name", "--manufacturer", "--current", "--date"}},
      {"stock-in", ReviewTab::StockIn, documents},
      {"stock-out", ReviewTab::StockOut, documents},
      {"sales", ReviewTab::Sales, documents},
      {"sale-returns", ReviewTab::SaleReturns, documents},
      {"pharmacies", ReviewTab::Pharmacies, {"--code", "--name", "--address", "--edit", "--unselected"}},
  };
  return tabs;
}

bool IsDay(const std::string& t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  const int month = std::stoi(t.substr(5, 2)), day = std::stoi(t.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Columns a terminal gives a code point: wide East Asian forms take two.
int CodePointWidth(char32_t c) {
  if (c == 0 || (c >= 0x300 && c <= 0x36F) || c == 0x200B) return 0;
  if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
      (c >= 0x20000 && c <= 0x3FFFD))
    return 2;
  return 1;
}

// Display width of a UTF-8 text; a byte that starts no valid sequence counts one.
std::size_t DisplayWidth(const std::string& s) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++width;
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    width += static_cast<std::size_t>(CodePointWidth(c));
    i += n;
  }
  return width;
}

// One line per cell: line breaks and tabs become blanks.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return s;
}

// The grid as text: its Chinese titles, the columns the grid shows for this
// search and mode, the row numbers, and the footer with the row count.
void PrintTable(std::ostream& out, ReviewTab tab, const ReviewFilter& filter, bool business, const db::Rows& rows) {
  if (rows.columns().empty()) return;
  const auto& columns = ReviewColumns(tab);
  const std::vector<int> shown = ReviewVisibleColumns(tab, filter, business);
  std::vector<int> source;  // result column filling each shown column, -1 when none
  for (int c : shown) source.push_back(columns[c].fill.empty() ? -1 : rows.ColumnIndex(columns[c].fill));
  const int allowFlag = rows.ColumnIndex("allowFlag");

  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> header;
  for (int c : shown) header.push_back(columns[c].title);
  cells.push_back(std::move(header));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> line;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const int c = shown[k];
      std::string text;
      if (c == kReviewNumberColumn)
        text = std::to_string(i + 1);
      else if (c == kReviewCheckColumn)
        text = allowFlag >= 0 && Trim(rows.row(i).at(static_cast<std::size_t>(allowFlag))) == "1" ? "√" : "";
      else if (source[k] >= 0)
        text = ReviewShownText(tab, c, ReviewCellText(tab, c, rows.row(i).at(static_cast<std::size_t>(source[k]))));
      line.push_back(OneLine(text));
    }
    cells.push_back(std::move(line));
  }
  std::vector<std::string> footer(shown.size());
  for (std::size_t k = 0; k < shown.size(); ++k) {
    if (shown[k] == kReviewFooterLabelColumn) footer[k] = kReviewFooterLabel;
    if (shown[k] == ReviewFooterCountColumn(tab)) footer[k] = std::to_string(rows.size());
  }
  cells.push_back(std::move(footer));

  std::vector<std::size_t> widths(shown.size(), 0);
  for (const auto& line : cells)
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(line[c]));
  for (const auto& line : cells) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (c) text += "  ";
      text += line[c];
      if (c + 1 < line.size()) text.append(widths[c] - DisplayWidth(line[c]), ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << "\n";
  }
}

std::string CsvField(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string quoted = "\"";
  for (char c : v) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void PrintCsv(std::ostream& out, const db::Rows& rows) {
  if (rows.columns().empty()) return;
  auto line = [&out](const std::vector<std::string>& values) {
    for (std::size_t c = 0; c < values.size(); ++c) out << (c ? "," : "") << CsvField(values[c]);
    out << "\r\n";
  };
  line(rows.columns());
  for (std::size_t i = 0; i < rows.size(); ++i) line(rows.row(i));
}

void PrintJson(std::ostream& out, const db::Rows& rows) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t c = 0; c < rows.columns().size(); ++c) object[rows.columns()[c]] = rows.row(i).at(c);
    array.push_back(std::move(object));
  }
  out << array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

std::string Today() {
  const std::time_t t = std::chrono::system_clock::to_time_t(Now());
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

}  // namespace

int RunListCommand(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("which tab?");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kListUsage;
    return 0;
  }
  const TabEntry* entry = nullptr;
  for (const auto& t : Tabs())
    if (args[0] == t.name) entry = &t;
  if (!entry) return Usage("unknown tab '" + args[0] + "'");

  static const std::set<std::string> flags = {"--edit", "--unselected", "--current"};
  static const std::set<std::string> valued = {"--code",     "--name", "--manufacturer", "--address",
                                               "--document", "--date", "--format"};
  std::map<std::string, std::string> values;
  std::set<std::string> given;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (flags.count(a)) {
      given.insert(a);
    } else if (valued.count(a)) {
      if (i + 1 >= args.size()) return Usage(a + " needs a value");
      values[a] = args[++i];
      if (a != "--format") given.insert(a);
    } else {
      return Usage("unknown argument '" + a + "'");
    }
  }
  for (const auto& option : given)
    if (!entry->options.count(option)) return Usage(option + " is not a filter of " + entry->name);
  const std::string format = values.count("--format") ? values["--format"] : "table";
  if (format != "table" && format != "csv" && format != "json") return Usage("unknown format '" + format + "'");

  ReviewFilter filter;
  filter.edit = given.count("--edit") > 0;
  filter.selected = given.count("--unselected") == 0;
  filter.current = given.count("--current") > 0;
  filter.code = values["--code"];
  filter.name = values["--name"];
  filter.manufacturer = values["--manufacturer"];
  filter.address = values["--address"];
  filter.document = values["--document"];
  // The tab's date picker starts at today.
  filter.date = values.count("--date") ? values["--date"] : Today();
  if (!IsBlank(filter.date) && !IsDay(filter.date)) return Usage("--date takes a day as YYYY-MM-DD");

  OdbcOptions odbc;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc);
  const TTaveloErp erp = ErpFromLocalSettings(ReadLocalSettings());
  if (erp.ordinal == 0) {
    std::cerr << "tavelo-push list: no ERP kind configured (bin/FormLayout.ini); run tavelo-push setup\n";
    return 1;
  }
  ReviewResult result;
  try {
    ReviewSql(entry->tab, erp, filter);  // the date check comes before anything is opened
    if (!ReviewAcceptsKind(entry->tab, erp)) {
      std::cerr << "tavelo-push list: " << entry->name << " are listed on SQL Server databases only\n";
      return 1;
    }
    database->Open(OdbcConnectionString(erp, odbc));
    result = RunReview(*database, erp, entry->tab, filter);
  } catch (const std::invalid_argument& e) {
    std::cerr << "tavelo-push list: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "tavelo-push list: database: " << e.what() << "\n";
    return 1;
  }

  if (format == "csv")
    PrintCsv(std::cout, result.rows);
  else if (format == "json")
    PrintJson(std::cout, result.rows);
  else
    PrintTable(std::cout, entry->tab, filter, erp.ordinal == kBusinessOrdinal, result.rows);
  if (!result.limitMessage.empty()) std::cerr << "tavelo-push list: " << result.limitMessage << "\n";
  return 0;
}

}  // namespace tavelo::cli
