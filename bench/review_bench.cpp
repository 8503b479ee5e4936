// review_bench: the review searches over a year of history, in the store as
// the earlier version left it and after this version's upgrade.
//
// It generates one nfky log store (N stock figures: G goods every cycle over
// 365 days; S sales of three lines over the same year), then for a day, a
// week, a month and the whole year of the stock tab and the sales tab:
//   floor: the earlier review text (the formatted-day comparison) printed
//          by the `mariadb` client, as a user would run it by hand;
//   first: the time until the first screen (40 rows) of the search arrives
//          through the core's row stream (StreamReview), as a grid that
//          fetches as it scrolls shows it;
//   list:  `tavelo-push list TAB --date D --format csv` as a child process:
//          wall time and peak memory (max RSS), its rows checked against the
//          floor's (count and sums of the ids);
//   grid:  with --grid, the desktop program's grid (review_grid_bench, the
//          real tab on the offscreen platform) as a child process: seconds
//          to its first screen, to the footer's count, to drag its scroll
//          bar to the last row, and its peak memory; on the upgraded store
//          only (the old one has no index to read pages by).
// The store is measured as generated (no index on uploadTime), then the
// upgrade (UpgradeLogStore, as every start-up runs it) is timed on it, and
// it is measured again.
//
// usage: review_bench --push BIN --dsn NAME --port P --user U --password W
//                     [--stock-rows 4800000] [--sales 110000] [--goods 300]
//                     [--stores old,upgraded] [--periods day,week,month,year] [--work DIR] [--reuse]
//                     [--grid BIN]
// The ODBC data source comes from ODBCSYSINI / ODBCINI.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "engine/Preparation.h"
#include "engine/Review.h"
#include "store/LogStoreUpgrade.h"
#include "store/UnitTaveloPlatform.h"
#include "util/Paths.h"

namespace tavelo::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kDatabase = "review_bench";
constexpr const char* kLastDay = "2026-12-12";  // the history ends at its end
constexpr std::size_t kScreenRows = 40;

struct Options {
  std::string pushBin, gridBin, dsn, port, user, password;
  long long stockRows = 4800000;
  long long sales = 110000;
  int goods = 300;
  std::vector<std::string> stores = {"old", "upgraded"};
  std::vector<std::string> periods = {"day", "week", "month", "year"};
  fs::path work = fs::temp_directory_path() / "review-bench";
  bool reuse = false;
};

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TTaveloErp Erp(const Options& o, const std::string& database) {
  TTaveloErp erp = GetErpKind(3);
  erp.dbLoginType = "1";
  erp.dbIp = o.dsn;
  erp.dbName = database;
  return erp;
}

long long Count(db::Database& database, const std::string& sql) {
  const db::Rows rows = database.Query(sql);
  return rows.empty() ? 0 : std::stoll(rows.row(0).at(0));
}

// INSERT ... SELECT from MariaDB's sequence engine, in slices, so that the
// server's undo stays small and progress shows.
void Fill(db::Database& database, long long rows, const std::string& head, const std::string& select) {
  constexpr long long kSlice = 400000;
  for (long long from = 0; from < rows; from += kSlice) {
    const long long to = std::min(rows, from + kSlice) - 1;
    database.Execute(head + " " + select + " from seq_" + std::to_string(from) + "_to_" + std::to_string(to));
    std::fprintf(stderr, "\r  %lld / %lld", to + 1, rows);
  }
  std::fprintf(stderr, "\n");
}

void Generate(const Options& o) {
  {
    db::OdbcDatabase admin;
    admin.Open(OdbcConnectionString(Erp(o, "")));
    admin.Execute(std::string("drop database if exists ") + kDatabase);
    admin.Execute(std::string("create database ") + kDatabase + " default character set utf8mb4");
  }
  const TTaveloErp erp = Erp(o, kDatabase);
  db::OdbcDatabase database;
  database.Open(OdbcConnectionString(erp));
  // The tables as the earlier version made them: no index on uploadTime.
  for (const auto& t : LogTableList()) database.Execute(t.build(erp));
  const std::string goods = std::to_string(o.goods);
  database.Execute("insert into taveloMedicine(medicineCode, medicineName, medicineCommonName, specification, "
                   "manufacturer, medicineUnit, allowFlag, allowTime, uploadFlag, uploadTime, uploadBill) "
                   "select concat('G', lpad(seq, 5, '0')), concat('药品', seq), concat('通用名', seq), '0.25g*24', "
                   "'华北制药', '盒', 1, '2025-01-01', 1, '2025-01-01', 1 from seq_1_to_" + goods);
  // One figure per good per cycle; the cycles spread evenly over the year
  // that ends with kLastDay.
  const std::string start = std::string("date_sub('") + kLastDay + " 23:59:59', interval 365 day)";
  const long long cycles = (o.stockRows + o.goods - 1) / o.goods;
  const std::string cycleSeconds = std::to_string(365LL * 86400 / cycles);
  std::fprintf(stderr, "stock history: %lld figures, %lld cycles every %s s\n", o.stockRows, cycles,
               cycleSeconds.c_str());
  Fill(database, o.stockRows,
       "insert into taveloStock(medicineCode, stockQuantity, uploadFlag, uploadTime, uploadNote)",
       "select concat('G', lpad(seq mod " + goods + " + 1, 5, '0')), seq mod 97, 1, date_add(" + start +
           ", interval (seq div " + goods + ") * " + cycleSeconds + " second), ''");
  const std::string saleSeconds = std::to_string(365LL * 86400 / o.sales);
  std::fprintf(stderr, "sales: %lld of three lines, one every %s s\n", o.sales, saleSeconds.c_str());
  Fill(database, o.sales * 3,
       "insert into taveloSaleOrder(saleOrderFlag, sourceOrderCode, pharmacyCode, pharmacyName, orderTime, "
       "orderAmount, couponAmount, payAmount, patientMobile, patientName, patientSex, patientAge, itemNo, "
       "medicineCode, medicineName, medicineCommonName, specification, manufacturer, medicineUnit, quantity, "
       "unitName, unitPrice, totalPrice, batchNumber, productionDate, expiringDate, uploadFlag, uploadTime, "
       "uploadNote)",
       "select 1, concat('LS', seq div 3), '', '', '2026-01-01 10:00:00', 36, 0, 36, '13800000000', '张三', '1', "
       "'40', seq mod 3 + 1, concat('G', lpad(seq mod " + goods + " + 1, 5, '0')), concat('药品', seq mod " + goods +
           " + 1), '通用名', '0.25g*24', '华北制药', '盒', 2, '盒', 6, 12, 'B2026', '2025-01-01', '2028-01-01', 1, "
           "date_add(" + start + ", interval (seq div 3) * " + saleSeconds + " second), ''");
  database.Execute("analyze table taveloStock, taveloSaleOrder, taveloMedicine");
}

struct Period {
  std::string name;
  std::string day;  // the search's start day
};

std::string DayBefore(int days) {
  // kLastDay minus days, through the C library (the benchmark's own clock is irrelevant).
  std::tm tm{};
  strptime(kLastDay, "%Y-%m-%d", &tm);
  tm.tm_mday -= days;
  tm.tm_isdst = -1;
  std::mktime(&tm);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
  return buffer;
}

Period PeriodOf(const std::string& name) {
  if (name == "day") return {name, DayBefore(0)};
  if (name == "week") return {name, DayBefore(6)};
  if (name == "month") return {name, DayBefore(29)};
  if (name == "year") return {name, DayBefore(364)};
  throw std::invalid_argument("unknown period " + name);
}

struct Tab {
  const char* name;  // list's name
  ReviewTab tab;
  const char* id;
};
const Tab kTabs[] = {{"stock", ReviewTab::Stock, "stockId"}, {"sales", ReviewTab::Sales, "saleOrderId"}};

// The earlier text of the search: the formatted-day comparison.
std::string EarlierText(const TTaveloErp& erp, const Tab& tab, const std::string& day) {
  ReviewFilter filter;
  filter.date = day;
  std::string sql = ReviewSql(tab.tab, erp, filter);
  const std::string range = " and a.uploadTime >= '" + day + "'";
  const auto at = sql.find(range);
  if (at == std::string::npos) throw std::runtime_error("no range predicate in " + sql);
  sql.replace(at, range.size(), std::string(" and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '") + day + "'");
  return sql;
}

// Rows of a CSV or tab-separated output: count and sums of the first column
// at `column` (the id), to compare two outputs without holding them.
struct Digest {
  long long rows = 0;
  long long sum = 0;
  long long squares = 0;  // modulo 2^64
  bool operator==(const Digest& d) const { return rows == d.rows && sum == d.sum && squares == d.squares; }
};

Digest DigestOf(const fs::path& file, char separator, bool header) {
  Digest d;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (header) std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.empty() || line == "\r") continue;
    const long long id = std::atoll(line.substr(0, line.find(separator)).c_str());
    ++d.rows;
    d.sum += id;
    d.squares = static_cast<long long>(static_cast<unsigned long long>(d.squares) +
                                       static_cast<unsigned long long>(id) * static_cast<unsigned long long>(id));
  }
  return d;
}

struct Run {
  double seconds = 0;
  long maxRssKb = 0;
  int status = -1;
};

// A child with its output in `out`, timed, its peak memory read by wait4.
Run Child(const std::vector<std::string>& args, const fs::path& out, const std::string& sqlInput = {}) {
  int pipeFds[2] = {-1, -1};
  if (!sqlInput.empty() && pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (FILE* f = std::fopen(out.c_str(), "w")) dup2(fileno(f), 1);
    if (!sqlInput.empty()) {
      dup2(pipeFds[0], 0);
      close(pipeFds[1]);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (!sqlInput.empty()) {
    close(pipeFds[0]);
    const char* p = sqlInput.data();
    std::size_t left = sqlInput.size();
    while (left > 0) {
      const ssize_t n = write(pipeFds[1], p, left);
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    close(pipeFds[1]);
  }
  Run run;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.seconds = Since(start);
  run.maxRssKb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct ScreenDone {};

// Seconds until the first screen of rows arrives through the row stream.
double FirstScreen(const TTaveloErp& erp, const Tab& tab, const std::string& day) {
  db::OdbcDatabase database;
  database.Open(OdbcConnectionString(erp));
  ReviewFilter filter;
  filter.date = day;
  std::size_t rows = 0;
  const auto start = Clock::now();
  try {
    StreamReview(
        database, erp, tab.tab, filter, [](const std::vector<std::string>&) {},
        [&](std::vector<std::string>&) {
          if (++rows >= kScreenRows) throw ScreenDone{};
        });
  } catch (const ScreenDone&) {
  }
  return Since(start);
}

// The grid's figures from review_grid_bench's line and its peak memory.
struct Grid {
  double first = 0, count = 0, end = 0;
  long long rows = 0;
  long maxRssKb = 0;
  bool measured = false;
};

Grid GridRun(const Options& o, const Tab& tab, const std::string& day, const fs::path& out) {
  Grid g;
  const Run run = Child({o.gridBin, "--dsn", o.dsn, "--database", kDatabase, "--tab", tab.name, "--date", day,
                         "--scroll"},
                        out);
  std::ifstream in(out);
  std::string word;
  while (in >> word) {
    if (word == "first") in >> g.first;
    else if (word == "count") in >> g.count;
    else if (word == "end") in >> g.end;
    else if (word == "rows") in >> g.rows;
  }
  if (run.status != 0) throw std::runtime_error("review_grid_bench failed for " + std::string(tab.name) + " " + day);
  g.maxRssKb = run.maxRssKb;
  g.measured = true;
  fs::remove(out);
  return g;
}

void Measure(const Options& o, const std::string& store, const std::vector<Period>& periods) {
  const TTaveloErp erp = Erp(o, kDatabase);
  for (const Period& period : periods) {
    for (const Tab& tab : kTabs) {
      const std::string label = store + "-" + tab.name + "-" + period.name;
      // Floor: the earlier text through the mariadb client.
      const fs::path floorOut = o.work / (label + ".floor.tsv");
      const Run floor = Child({"mariadb", "--no-defaults", "--protocol=tcp", "-h127.0.0.1", "-P" + o.port,
                               "-u" + o.user, "-p" + o.password, "--batch", "--skip-column-names", kDatabase},
                              floorOut, EarlierText(erp, tab, period.day) + ";\n");
      if (floor.status != 0) throw std::runtime_error("mariadb failed for " + label);
      const double first = FirstScreen(erp, tab, period.day);
      const fs::path listOut = o.work / (label + ".list.csv");
      const Run list = Child({o.pushBin, "--home", (o.work / "home").string(), "list", tab.name, "--date", period.day,
                              "--format", "csv"},
                             listOut);
      if (list.status != 0) throw std::runtime_error("list failed for " + label);
      const Digest floorRows = DigestOf(floorOut, '\t', false), listRows = DigestOf(listOut, ',', true);
      std::printf("| %-8s | %-5s | %-5s | %9lld | %7.2f | %7.3f | %7.2f | %7.1f | %5.2f | %-4s |", store.c_str(),
                  tab.name, period.name.c_str(), floorRows.rows, floor.seconds, first, list.seconds,
                  list.maxRssKb / 1024.0, list.seconds / floor.seconds, floorRows == listRows ? "same" : "DIFF");
      if (!o.gridBin.empty() && store == "upgraded") {
        const Grid g = GridRun(o, tab, period.day, o.work / (label + ".grid.txt"));
        std::printf(" %6.3f | %6.2f | %7.1f | %6.1f | %s |\n", g.first, g.count, g.end, g.maxRssKb / 1024.0,
                    g.rows == floorRows.rows ? "all" : "MISSING");
      } else {
        std::printf(" - | - | - | - | - |\n");
      }
      std::fflush(stdout);
      fs::remove(floorOut);
      fs::remove(listOut);
    }
  }
}

}  // namespace

int Main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--push") o.pushBin = value();
    else if (arg == "--grid") o.gridBin = value();
    else if (arg == "--dsn") o.dsn = value();
    else if (arg == "--port") o.port = value();
    else if (arg == "--user") o.user = value();
    else if (arg == "--password") o.password = value();
    else if (arg == "--stock-rows") o.stockRows = std::stoll(value());
    else if (arg == "--sales") o.sales = std::stoll(value());
    else if (arg == "--goods") o.goods = std::stoi(value());
    else if (arg == "--stores") o.stores = ParseList(value());
    else if (arg == "--periods") o.periods = ParseList(value());
    else if (arg == "--work") o.work = value();
    else if (arg == "--reuse") o.reuse = true;
    else {
      std::cerr << "review_bench: unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (o.pushBin.empty() || o.dsn.empty() || o.port.empty()) {
    std::cerr << "usage: review_bench --push BIN --dsn NAME --port P --user U --password W [...]\n";
    return 2;
  }
  fs::create_directories(o.work / "home");
  SetProgramHome(o.work / "home");
  LocalSettings local;
  local.erpTypeId = "3";
  local.dbLoginType = "1";
  local.dbIp = o.dsn;
  local.dbName = kDatabase;
  WriteLocalSettings(local);

  std::vector<Period> periods;
  for (const auto& p : o.periods) periods.push_back(PeriodOf(p));

  const TTaveloErp erp = Erp(o, kDatabase);
  if (!o.reuse) {
    const auto start = Clock::now();
    Generate(o);
    std::fprintf(stderr, "generated in %.0f s\n", Since(start));
  }
  {
    db::OdbcDatabase database;
    database.Open(OdbcConnectionString(erp));
    std::printf("history: %lld stock figures, %lld sale lines, last day %s; %ld cores\n\n",
                Count(database, "select count(*) from taveloStock"),
                Count(database, "select count(*) from taveloSaleOrder"), kLastDay, sysconf(_SC_NPROCESSORS_ONLN));
  }
  std::printf("| store    | tab   | range | rows      | floor s | first s | list s  | list MB | list/floor | rows |"
              " grid first s | grid count s | grid end s | grid MB | grid rows |\n");
  std::printf("|----------|-------|-------|----------:|--------:|--------:|--------:|--------:|------:|------|"
              "------:|------:|------:|------:|------|\n");
  for (const auto& store : o.stores) {
    if (store == "upgraded") {
      db::OdbcDatabase database;
      database.Open(OdbcConnectionString(erp));
      const auto start = Clock::now();
      const UpgradeReport report = UpgradeLogStore(database, erp);
      const double seconds = Since(start);
      std::fprintf(stderr, "upgrade: %.1f s, %zu changes, %zu errors\n", seconds, report.changes.size(),
                   report.errors.size());
      for (const auto& e : report.errors) std::fprintf(stderr, "  %s\n", e.c_str());
      std::printf("| upgrade  | %zu indexes created in %.1f s |\n", report.changes.size(), seconds);
    }
    if (store == "old") {
      // The earlier version's store: none of the review indexes (a store
      // reused from an earlier run loses them again).
      db::OdbcDatabase database;
      database.Open(OdbcConnectionString(erp));
      for (const auto& index : ReviewLogIndexes()) {
        if (database.Query(LogIndexExistsSql(erp, index.name)).empty()) continue;
        database.Execute(std::string("drop index ") + index.name + " on " + index.table);
      }
    }
    Measure(o, store, periods);
  }
  return 0;
}

}  // namespace tavelo::bench

int main(int argc, char** argv) {
  try {
    return tavelo::bench::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "review_bench: " << e.what() << "\n";
    return 1;
  }
}
