// tavelo-push list: the review tabs' searches on the configured database,
// as the tab's grid in text (aligned, with its titles), CSV or JSON.
#include <algorithm>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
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

// Usage text; each tab accepts only the subset of these filters listed in Tabs().
constexpr const char* kListUsage =
    "usage: tavelo-push list catalogue|stock|stock-in|stock-out|sales|sale-returns|pharmacies\n"
    "         [--edit] [--unselected] [--current] [--code C] [--name N] [--manufacturer M]\n"
    "         [--address A] [--document D] [--date YYYY-MM-DD] [--format table|csv|json]\n";

// Prints the problem and the usage on standard error and returns 2.
int Usage(const std::string& problem) {
  std::cerr << "tavelo-push list: " << problem << "\n" << kListUsage;
  return 2;
}

// Maps a command word to its review tab and the filter options that tab accepts; RunListCommand
// rejects any other filter given.
struct TabEntry {
  const char* name;
  ReviewTab tab;
  std::set<std::string> options;  // the filter bar of the tab
};

// Built once on the first call; the four document tabs share one option set of name, document and
// date.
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

// Checks only the shape YYYY-MM-DD with digits, month 1-12 and day 1-31; the day is not checked
// against the month, so a 31st of February passes.
bool IsDay(const std::string& t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (t[i] < '0' || t[i] > '9') return false;
  // std::stoi cannot fail here: both parts are two digits checked above.
  const int month = std::stoi(t.substr(5, 2)), day = std::stoi(t.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Columns a terminal gives a code point: wide East Asian forms take two.
int CodePointWidth(char32_t c) {
  // NUL, the combining marks 0x300-0x36F and the zero-width space take no column.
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
    // Same lead-byte decoding as TextWidth: a continuation or invalid lead byte, or a sequence cut
    // short, counts one column and moves one byte.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++width;
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits (0x1F, 0x0F, 0x07 for 2, 3, 4 bytes) and adds six bits
    // per continuation byte.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    // Zero-width code points add nothing, so a base letter with a combining mark counts one.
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

// Where the rows of a search go as they arrive.
class RowWriter {
 public:
  // RunListCommand forwards StreamReview's column and row callbacks here and calls Finish only
  // after the stream returns without an exception.
  virtual ~RowWriter() = default;
  virtual void Columns(const std::vector<std::string>& columns) = 0;
  virtual void Row(const std::vector<std::string>& row) = 0;
  virtual void Finish() = 0;
};

// The grid as text: its Chinese titles, the columns the grid shows for this
// search and mode, the row numbers, and the footer with the row count.
// Columns are aligned to the widest cell of the first kAlignedRows rows
// (and, for a result that short, of the footer too): a longer cell further
// down shifts only the rest of its own line, so the table is written as it
// arrives.
class TableWriter final : public RowWriter {
 public:
  // Number of rows held back to set the column widths before anything is written.
  static constexpr std::size_t kAlignedRows = 1000;

  // shown_ holds the grid column indices visible for this tab, filter and ERP kind, in grid order.
  TableWriter(std::ostream& out, ReviewTab tab, const ReviewFilter& filter, bool business)
      : out_(out), tab_(tab), shown_(ReviewVisibleColumns(tab, filter, business)) {}

  void Columns(const std::vector<std::string>& columns) override {
    // An empty column list leaves the writer closed, so Finish then writes nothing, not even a
    // footer.
    if (columns.empty()) return;
    open_ = true;
    const auto& grid = ReviewColumns(tab_);
    // Case-insensitive lookup of a result column by name; -1 when the result lacks it.
    auto index = [&columns](const std::string& name) {
      for (std::size_t i = 0; i < columns.size(); ++i)
        if (EqualsNoCase(columns[i], name)) return static_cast<int>(i);
      return -1;
    };
    // A shown column with no fill name, or one whose fill is missing from the result, gets -1 and
    // prints empty unless it is the number or check column.
    for (int c : shown_) source_.push_back(grid[c].fill.empty() ? -1 : index(grid[c].fill));
    // The allowFlag column, when present, drives the check mark column.
    allowFlag_ = index("allowFlag");
    std::vector<std::string> header;
    for (int c : shown_) header.push_back(grid[c].title);
    // The title row goes into held_ first, so titles count toward the widths.
    Add(std::move(header));
  }

  void Row(const std::vector<std::string>& row) override {
    // count_ is the row number shown and is counted from 1.
    ++count_;
    std::vector<std::string> line;
    for (std::size_t k = 0; k < shown_.size(); ++k) {
      const int c = shown_[k];
      std::string text;
      // The number column shows count_; the check column shows √ only when the trimmed allowFlag
      // is "1"; other columns pass the raw value through ReviewCellText and then ReviewShownText.
      if (c == kReviewNumberColumn)
        text = std::to_string(count_);
      else if (c == kReviewCheckColumn)
        text = allowFlag_ >= 0 && Trim(row.at(static_cast<std::size_t>(allowFlag_))) == "1" ? "√" : "";
      else if (source_[k] >= 0)
        text = ReviewShownText(tab_, c, ReviewCellText(tab_, c, row.at(static_cast<std::size_t>(source_[k]))));
      line.push_back(OneLine(text));
    }
    Add(std::move(line));
    // Once held_ grows past kAlignedRows + 1 lines the widths are set from them; from then on
    // widths_ is not empty and Add writes each line at once.
    if (held_.size() > kAlignedRows + 1) Release();  // the header and kAlignedRows rows
  }

  void Finish() override {
    // Nothing to close when Columns never received any columns.
    if (!open_) return;
    std::vector<std::string> footer(shown_.size());
    for (std::size_t k = 0; k < shown_.size(); ++k) {
      // Only the label column and the tab's count column get text; the others stay blank.
      if (shown_[k] == kReviewFooterLabelColumn) footer[k] = kReviewFooterLabel;
      if (shown_[k] == ReviewFooterCountColumn(tab_)) footer[k] = std::to_string(count_);
    }
    // For a short result the footer is still held, so it counts toward the widths; for a long one
    // it is written at once.
    Add(std::move(footer));
    // For a result shorter than the hold limit this sets the widths and writes everything; after
    // an earlier release held_ is empty and nothing more is written.
    Release();
  }

 private:
  // Lines are held while no widths are set and written directly afterwards.
  void Add(std::vector<std::string> line) {
    if (widths_.empty()) {
      held_.push_back(std::move(line));
      return;
    }
    Write(line);
  }
  // Fixes the widths on what is held and writes it.
  void Release() {
    // The widths are worked out only once, from whatever is held at the first release.
    if (widths_.empty()) {
      widths_.assign(shown_.size(), 0);
      for (const auto& line : held_)
        for (std::size_t c = 0; c < line.size(); ++c) widths_[c] = std::max(widths_[c], DisplayWidth(line[c]));
    }
    for (const auto& line : held_) Write(line);
    held_.clear();
    // Gives back the memory of up to a thousand held rows, so a long listing keeps only one line
    // at a time.
    held_.shrink_to_fit();
  }
  void Write(const std::vector<std::string>& line) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (c) text += "  ";
      text += line[c];
      const std::size_t width = DisplayWidth(line[c]);
      // A cell wider than its column gets no padding and pushes the rest of its line right; the
      // last cell is never padded.
      if (c + 1 < line.size() && width < widths_[c]) text.append(widths_[c] - width, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    text += '\n';
    // One write per line, after trailing blanks are removed.
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

  std::ostream& out_;
  ReviewTab tab_;
  std::vector<int> shown_;
  std::vector<int> source_;  // result column filling each shown column, -1 when none
  int allowFlag_ = -1;
  bool open_ = false;
  std::size_t count_ = 0;
  // Lines waiting for the widths: the title row and the first rows, and the footer of a short
  // result.
  std::vector<std::vector<std::string>> held_;
  // Empty until Release; its emptiness is what tells Add to keep holding lines.
  std::vector<std::size_t> widths_;
};

// Quotes only a field with a comma, quote, CR or LF, doubling inner quotes.
std::string CsvField(const std::string& v) {
  if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
  std::string quoted = "\"";
  for (char c : v) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Writes the result's own column names and raw values, not the grid titles or shown texts, with CR
// LF line ends and no footer.
class CsvWriter final : public RowWriter {
 public:
  explicit CsvWriter(std::ostream& out) : out_(out) {}
  void Columns(const std::vector<std::string>& columns) override {
    if (columns.empty()) return;
    Line(columns);
  }
  void Row(const std::vector<std::string>& row) override { Line(row); }
  void Finish() override {}

 private:
  // One write per line: a long listing's cost is per row.
  void Line(const std::vector<std::string>& values) {
    line_.clear();
    for (std::size_t c = 0; c < values.size(); ++c) {
      if (c) line_ += ',';
      line_ += CsvField(values[c]);
    }
    line_ += "\r\n";
    out_.write(line_.data(), static_cast<std::streamsize>(line_.size()));
  }
  std::ostream& out_;
  std::string line_;
};

// One array of objects, laid out as nlohmann's dump with an indent of 2.
class JsonWriter final : public RowWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
  // Each later row becomes one object keyed by these names; row.at throws if a row has fewer
  // values than columns.
  void Columns(const std::vector<std::string>& columns) override { columns_ = columns; }
  void Row(const std::vector<std::string>& row) override {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t c = 0; c < columns_.size(); ++c) object[columns_[c]] = row.at(c);
    const std::string text = object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The first row opens the array and later ones start with ",\n"; every line of the object's
    // own dump is indented two more spaces, so the output matches a dump of the whole array with
    // indent 2.
    out_ << (rows_++ ? ",\n" : "[\n") << "  ";
    for (char ch : text) {
      out_ << ch;
      if (ch == '\n') out_ << "  ";
    }
  }
  // With no rows the output is "[]", as nlohmann prints an empty array.
  void Finish() override { out_ << (rows_ ? "\n]\n" : "[]\n"); }

 private:
  std::ostream& out_;
  std::vector<std::string> columns_;
  std::size_t rows_ = 0;
};

// Today's local date as YYYY-MM-DD through the POSIX localtime_r; the buffer holds the ten
// characters and the NUL.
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
  // With no arguments there is no tab to pick, so it is a usage error.
  if (args.empty()) return Usage("which tab?");
  if (args[0] == "--help" || args[0] == "-h") {
    std::cout << kListUsage;
    return 0;
  }
  const TabEntry* entry = nullptr;
  // Tab names match exactly; a name that matches none ends in usage.
  for (const auto& t : Tabs())
    if (args[0] == t.name) entry = &t;
  if (!entry) return Usage("unknown tab '" + args[0] + "'");

  static const std::set<std::string> flags = {"--edit", "--unselected", "--current"};
  static const std::set<std::string> valued = {"--code",     "--name", "--manufacturer", "--address",
                                               "--document", "--date", "--format"};
  std::map<std::string, std::string> values;
  std::set<std::string> given;
  // Flags take no value and valued options take the next argument; a repeated valued option keeps
  // its last value. --format is left out of given because it is not a tab filter.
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
  // Every filter given must belong to the tab: "list stock --code X" ends with "--code is not a
  // filter of stock".
  for (const auto& option : given)
    if (!entry->options.count(option)) return Usage(option + " is not a filter of " + entry->name);
  const std::string format = values.count("--format") ? values["--format"] : "table";
  if (format != "table" && format != "csv" && format != "json") return Usage("unknown format '" + format + "'");

  ReviewFilter filter;
  filter.edit = given.count("--edit") > 0;
  // Selected rows are listed by default; only --unselected turns that off.
  filter.selected = given.count("--unselected") == 0;
  filter.current = given.count("--current") > 0;
  // map::operator[] inserts an empty string for an option not given, so unset filters are empty.
  filter.code = values["--code"];
  filter.name = values["--name"];
  filter.manufacturer = values["--manufacturer"];
  filter.address = values["--address"];
  filter.document = values["--document"];
  // The tab's date picker starts at today.
  filter.date = values.count("--date") ? values["--date"] : Today();
  // A blank date, as from --date "", passes without the day check; any other value must be
  // YYYY-MM-DD.
  if (!IsBlank(filter.date) && !IsDay(filter.date)) return Usage("--date takes a day as YYYY-MM-DD");

  OdbcOptions odbc;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc);
  const TTaveloErp erp = ErpFromLocalSettings(ReadLocalSettings());
  if (erp.ordinal == 0) {
    std::cerr << "tavelo-push list: no ERP kind configured (bin/FormLayout.ini); run tavelo-push setup\n";
    return 1;
  }
  // The table writer alone needs the filter and whether the ERP is the business kind, to choose
  // the visible grid columns.
  std::unique_ptr<RowWriter> writer;
  if (format == "csv")
    writer = std::make_unique<CsvWriter>(std::cout);
  else if (format == "json")
    writer = std::make_unique<JsonWriter>(std::cout);
  else
    writer = std::make_unique<TableWriter>(std::cout, entry->tab, filter, erp.ordinal == kBusinessOrdinal);
  ReviewStreamResult result;
  try {
    // The SQL text is built only for its checks and then dropped; an invalid_argument from it goes
    // to the first catch, reported without "database:".
    ReviewSql(entry->tab, erp, filter);  // the date check comes before anything is opened
    // A tab that this database kind cannot list ends with 1 before anything is opened.
    if (!ReviewAcceptsKind(entry->tab, erp)) {
      std::cerr << "tavelo-push list: " << entry->name << " are listed on SQL Server databases only\n";
      return 1;
    }
    database->Open(OdbcConnectionString(erp, odbc));
    // Rows are written as they arrive: memory stays the same for any result.
    result = StreamReview(
        *database, erp, entry->tab, filter, [&](const std::vector<std::string>& c) { writer->Columns(c); },
        [&](std::vector<std::string>& row) { writer->Row(row); });
  } catch (const std::invalid_argument& e) {
    std::cerr << "tavelo-push list: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // Rows already written to standard output are flushed before the error goes to standard error.
    // Finish is skipped here, so table lines still held and the closing bracket of JSON are not
    // written.
    std::cout.flush();
    std::cerr << "tavelo-push list: database: " << e.what() << "\n";
    return 1;
  }
  // Writes the footer, or the held table, or closes the JSON array, after the last row.
  writer->Finish();
  std::cout.flush();
  // A limit message from the stream goes to standard error, and the command still returns 0.
  if (!result.limitMessage.empty()) std::cerr << "tavelo-push list: " << result.limitMessage << "\n";
  return 0;
}

}  // namespace tavelo::cli
