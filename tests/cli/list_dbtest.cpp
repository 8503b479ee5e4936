// tavelo-push list against an nfky database on the private MariaDB server:
// every tab's query runs and its filters narrow the rows; the three formats;
// the catalogue's row limit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "engine/Allow.h"
#include "erp/NfkyFixture.h"
#include "engine/Preparation.h"
#include "store/UnitTaveloPlatform.h"
#include "support/MariaDb.h"
#include "support/TempHome.h"

namespace tavelo::testing {
namespace {

// Exit code (-1 unless the child exited normally), captured standard output and the contents of
// the error file of one run.
struct Ran {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the binary on the home through the shell with args unquoted, so a quoted '' in args reaches
// it as an empty argument. Standard error goes to stderr.txt in the home; standard output is read
// to end of file before pclose.
Ran RunCli(const std::string& args, const std::filesystem::path& home) {
  const std::filesystem::path err = home / "stderr.txt";
  const std::string command = std::string(TAVELO_PUSH_BIN) + " --home '" + home.string() + "' " + args + " 2>'" +
                              err.string() + "'";
  Ran ran;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.out.append(buffer, n);
  const int status = ::pclose(pipe);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.err = ReadBytes(err);
  return ran;
}

// Terminal columns of a UTF-8 text: CJK and full-width forms take two.
std::size_t Columns(const std::string& s) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the UTF-8 sequence length: under 0x80 one byte, under 0xE0 two, under
    // 0xF0 three, else four.
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Every three- or four-byte character counts two columns: "布" (3 bytes) adds 2, "é" (2 bytes)
    // adds 1, "a" adds 1.
    width += n >= 3 ? 2 : 1;
    i += n;
  }
  return width;
}

// The blank-separated words of a line.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::size_t p = 0;
  // Skips runs of blanks, so columns padded with several spaces give single words.
  while ((p = line.find_first_not_of(" \n", p)) != std::string::npos) {
    const std::size_t q = line.find_first_of(" \n", p);
    out.push_back(line.substr(p, q - p));
    // Stops at the first newline, so passing the rest of an output yields only its first line's
    // words.
    if (q == std::string::npos || line[q] == '\n') break;
    p = q;
  }
  return out;
}

// Fills one log record of type R with fixed amounts, time and unit, varying only document, code
// and name. It then runs the insert SQL that build makes for it; R must carry all the fields set
// here.
template <class R>
void InsertLine(db::Database& database, std::string (*build)(TTaveloErp, R), const TTaveloErp& erp,
                const std::string& document, const std::string& code, const std::string& name) {
  R r;
  r.sourceOrderCode = document;
  r.orderTime = "2020-04-01 08:00:00";
  r.orderAmount = r.couponAmount = r.payAmount = "1";
  r.itemNo = "1";
  r.medicineCode = code;
  r.medicineName = r.medicineCommonName = name;
  r.quantity = r.unitPrice = r.totalPrice = "1";
  r.unitName = "盒";
  database.Execute(build(erp, r));
}

class ListCommand : public ::testing::Test {
 protected:
  // Allows G001 and G002 and logs their stock (5 and 2.5) plus stock-in, stock-out, sale and
  // sale-return lines. It stamps every upload at 2020-05-01 10:00, then moves RK'105 and G002's
  // stock to 2020-06-01 09:30 so date filters can split them.
  void SetUp() override {
    server.FreshDatabase(name);
    database.Open(server.ConnectionText(name));
    RunAll(database, NfkySchema());
    RunAll(database, NfkyRows());
    erp = server.NfkyErp(name);
    PrepareLogStore(database, erp, "2020-03-01");
    for (const char* code : {"G001", "G002"}) {
      TTaveloMedicine filter;
      filter.medicineCode = code;
      SetMedicineAllowed(database, erp, MedicineSourceRows(database, erp, filter).at(0), true);
    }
    for (const auto& [code, qty] : std::vector<std::pair<std::string, std::string>>{{"G001", "5"}, {"G002", "2.5"}}) {
      TTaveloStock s;
      s.medicineCode = code;
      s.stockQuantity = qty;
      database.Execute(StockLogInsertSql(erp, s));
    }
    InsertLine<TTaveloStockIn>(database, StockInLogInsertSql, erp, "RK102", "G001", "阿莫西林胶囊");
    InsertLine<TTaveloStockIn>(database, StockInLogInsertSql, erp, "RK102", "G002", "布洛芬");
    InsertLine<TTaveloStockIn>(database, StockInLogInsertSql, erp, "RK'105", "G001", "阿莫西林胶囊");
    InsertLine<TTaveloStockOut>(database, StockOutLogInsertSql, erp, "CK202", "G001", "阿莫西林胶囊");
    InsertLine<TTaveloSaleOrder>(database, SaleOrderLogInsertSql, erp, "LS302", "G001", "阿莫西林胶囊");
    InsertLine<TTaveloSaleOrder>(database, SaleOrderLogInsertSql, erp, "LS302", "G002", "布洛芬");
    InsertLine<TTaveloSaleOrderReturned>(database, SaleOrderReturnedLogInsertSql, erp, "LS303", "G001",
                                         "阿莫西林胶囊");
    for (const char* table : {"taveloStock", "taveloStockIn", "taveloStockOut", "taveloSaleOrder",
                              "taveloSaleOrderReturned"})
      database.Execute(std::string("update ") + table + " set uploadTime = '2020-05-01 10:00:00'");
    // The doubled quote is SQL for the document code RK'105.
    database.Execute("update taveloStockIn set uploadTime = '2020-06-01 09:30:00' where sourceOrderCode = 'RK''105'");
    database.Execute("update taveloStock set uploadTime = '2020-06-01 09:30:00' where medicineCode = 'G002'");

    LocalSettings local;
    local.erpTypeId = "3";
    local.dbLoginType = "1";
    local.dbIp = server.dsn();
    local.dbName = name;
    WriteLocalSettings(local);
  }

  // The values of one field of a JSON listing.
  std::vector<std::string> Field(const std::string& args, const std::string& field) {
    const Ran ran = RunCli("list " + args + " --format json", home.path());
    EXPECT_EQ(ran.code, 0) << args << ": " << ran.err;
    std::vector<std::string> out;
    for (const auto& row : nlohmann::json::parse(ran.out)) out.push_back(row.at(field).get<std::string>());
    return out;
  }

  MariaDb& server = MariaDb::Server();
  const std::string name = DatabaseNameForTest();
  db::OdbcDatabase database;
  TTaveloErp erp;
  TempHome home;
};

using Codes = std::vector<std::string>;

// The date is a lower bound on the upload time. 2020-05-01 takes both stock rows, 2020-06-01 only
// the moved ones, and 2020-05-02 excludes CK202 (10:00 on the 1st). A --document filter still
// finds RK102 with a date after every upload.
TEST_F(ListCommand, EveryTabRunsAndItsFiltersNarrow) {
  struct Case {
    std::string args;
    std::string field;
    Codes expected;
  };
  const std::vector<Case> cases = {
      {"catalogue", "medicineCode", {"G001", "G002"}},
      {"catalogue --code G002", "medicineCode", {"G002"}},
      {"catalogue --name 布洛芬", "medicineCode", {"G002"}},
      {"catalogue --manufacturer 华北", "medicineCode", {"G001"}},
      {"catalogue --edit", "medicineCode", {"G001", "G002"}},
      {"catalogue --edit --unselected", "medicineCode", {"G'3\\", "G001", "G002"}},
      {"catalogue --edit --name 阿莫", "medicineCode", {"G001"}},
      {"stock --date 2020-05-01", "medicineCode", {"G002", "G001"}},
      {"stock --date 2020-06-01", "medicineCode", {"G002"}},
      {"stock --date 2020-01-01 --name 阿莫", "medicineCode", {"G001"}},
      {"stock --current", "medicineCode", {"G001", "G002"}},
      {"stock-in --date 2020-05-01", "sourceOrderCode", {"RK'105", "RK102", "RK102"}},
      {"stock-in --date 2020-06-01", "sourceOrderCode", {"RK'105"}},
      {"stock-in --date 2030-01-01 --document RK102", "medicineCode", {"G001", "G002"}},
      {"stock-in --date 2020-01-01 --name 布洛芬", "medicineCode", {"G002"}},
      {"stock-out --date 2020-05-01", "sourceOrderCode", {"CK202"}},
      {"stock-out --date 2020-05-02", "sourceOrderCode", {}},
      {"sales --date 2020-05-01 --document LS302 --name 布洛芬", "medicineCode", {"G002"}},
      {"sale-returns --date 2020-05-01", "sourceOrderCode", {"LS303"}},
  };
  // Both sides are sorted, so these cases check membership only; the ordering check follows the
  // loop.
  for (const auto& c : cases) {
    Codes got = Field(c.args, c.field), expected = c.expected;
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << c.args;
  }
  // Newest upload first.
  EXPECT_EQ(Field("stock --date 2020-05-01", "medicineCode"), (Codes{"G002", "G001"}));
}

// Each refusal writes only to standard error and leaves standard output empty. Rule refusals
// (empty start date, pharmacies off SQL Server) exit 1; bad flags, dates, formats and tabs exit 2.
TEST_F(ListCommand, RefusalsAndUsage) {
  struct Case {
    std::string args;
    int code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"pharmacies", 1, "SQL Server"},
      {"sales --date ''", 1, "起始上传日期 不能为空？"},
      {"stock --date '' --name x", 1, "起始上传日期 不能为空？"},
      {"catalogue --address x", 2, "--address is not a filter of catalogue"},
      {"sales --date 2020-13-01", 2, "--date"},
      {"catalogue --format xml", 2, "xml"},
      {"orders", 2, "orders"},
  };
  for (const auto& c : cases) {
    const Ran ran = RunCli("list " + c.args, home.path());
    EXPECT_EQ(ran.code, c.code) << c.args;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << c.args << ": " << ran.err;
    EXPECT_EQ(ran.out, "") << c.args;
  }
  // The current stock needs no date.
  EXPECT_EQ(RunCli("list stock --current --date ''", home.path()).code, 0);
}

// Adds G,9 with a comma and quotes in its name so the CSV output must quote it.
TEST_F(ListCommand, TableCsvAndJson) {
  TTaveloMedicine odd;
  odd.medicineCode = "G,9";
  odd.medicineName = "He said \"hi\", ok";
  odd.allowFlag = "1";
  SaveMedicineAllow(database, erp, odd);

  // csv: a header of the query's fields, RFC 4180 quoting, CR LF line ends.
  Ran ran = RunCli("list catalogue --format csv", home.path());
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_EQ(ran.out.substr(0, ran.out.find("\r\n")),
            "medicineId,medicineCode,medicineName,medicineCommonName,specification,manufacturer,medicineUnit,"
            "allowFlag,allowTime,uploadFlag,uploadTime,uploadNote,uploadBill");
  // The field holding a comma is quoted and its inner quotes doubled; the G002 line below needs no
  // quoting, as apostrophe and backslash are not special in CSV.
  EXPECT_NE(ran.out.find(",\"G,9\",\"He said \"\"hi\"\", ok\","), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find(",G002,布洛芬,布洛芬,0.2g*12,O'Brien \\ Pharma,瓶,1,"), std::string::npos) << ran.out;

  // json: objects keyed by field, every value a text.
  const auto rows = nlohmann::json::parse(RunCli("list catalogue --format json --code G001", home.path()).out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("medicineName"), "阿莫西林胶囊");
  EXPECT_EQ(rows[0].at("uploadNote"), "");
  for (const auto& [key, value] : rows[0].items()) EXPECT_TRUE(value.is_string()) << key;

  // table: the grid's titles and shown columns, aligned by display width
  // (wide characters counting two), the row numbers and the footer.
  ran = RunCli("list catalogue --code G001", home.path());
  ASSERT_EQ(ran.code, 0);
  std::vector<std::string> lines;
  for (std::size_t p = 0, q; (q = ran.out.find('\n', p)) != std::string::npos; p = q + 1)
    lines.push_back(ran.out.substr(p, q - p));
  ASSERT_EQ(lines.size(), 3u) << ran.out;
  const std::string& header = lines[0];
  const std::string& line = lines[1];
  EXPECT_EQ(Words(header), (std::vector<std::string>{"序号", "允许上传日期", "药品编码", "药品商品名", "药品通用名", "规格",
                                                     "生产企业名称", "单位", "上传时间"}));
  // A value starts in the same display column as its title: the widths of everything before each
  // must match, counting wide characters as two.
  EXPECT_EQ(Columns(line.substr(0, line.find("0.25g*24"))), Columns(header.substr(0, header.find("规格"))))
      << ran.out;
  EXPECT_EQ(Columns(line.substr(0, line.find("华北制药"))), Columns(header.substr(0, header.find("生产企业名称"))));
  // Row number 1 padded to the width of the number column title.
  EXPECT_EQ(line.substr(0, 3), "1  ");
  // Display rule of the grid: the allow date shows as a day.
  const std::string day = database.Query("select DATE_FORMAT(allowTime,'%Y-%m-%d') from taveloMedicine "
                                         "where medicineCode='G001'").row(0)[0];
  EXPECT_NE(line.find("  " + day + "  "), std::string::npos) << line;
  EXPECT_EQ(Words(lines[2]), (std::vector<std::string>{"合计:", "1"}));
  // The footer label lines up under the code column and its count under the trade-name column;
  // find(" 1")+1 is where the count starts.
  EXPECT_EQ(Columns(lines[2].substr(0, lines[2].find("合计:"))), Columns(header.substr(0, header.find("药品编码"))));
  EXPECT_EQ(Columns(lines[2].substr(0, lines[2].find(" 1") + 1)), Columns(header.substr(0, header.find("药品商品名"))));

  // Edit mode: the check column and the message column.
  ran = RunCli("list catalogue --edit --unselected --code G001", home.path());
  ASSERT_EQ(ran.code, 0);
  EXPECT_EQ(Words(ran.out.substr(0, ran.out.find('\n'))),
            (std::vector<std::string>{"序号", "全选", "允许上传日期", "药品编码", "药品商品名", "药品通用名", "规格",
                                      "生产企业名称", "单位", "上传时间", "提示信息"}));
  // The second word of the first row, after its number, is the check mark of the select column.
  EXPECT_EQ(Words(ran.out.substr(ran.out.find('\n') + 1)).at(1), "√") << ran.out;

  // Sales in pharmacy mode: member columns, sex and age as the grid draws them.
  database.Execute("update taveloSaleOrder set patientSex = '2', patientAge = '0' where medicineCode = 'G001'");
  ran = RunCli("list sales --date 2020-05-01 --document LS302 --name 阿莫", home.path());
  ASSERT_EQ(ran.code, 0);
  const std::vector<std::string> titles = Words(ran.out.substr(0, ran.out.find('\n')));
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "药房编码"), 0) << ran.out;
  const auto sex = std::find(titles.begin(), titles.end(), "会员性别");
  ASSERT_NE(sex, titles.end());
  EXPECT_NE(ran.out.find("女"), std::string::npos) << ran.out;
  // The footer counts under "销售日期".
  EXPECT_NE(ran.out.find("合计:"), std::string::npos);
}

// Four digit tables cross-joined give codes Z0 to Z5000 (5001 rows, not zero-padded), all allowed.
// With G001 and G002 the catalogue has 5003 rows.
TEST_F(ListCommand, TheCatalogueShowsAtMostTheLimit) {
  database.Execute(
      "insert into taveloMedicine(medicineCode, medicineName, allowFlag, uploadFlag) "
      "select concat('Z', a.n*1000 + b.n*100 + c.n*10 + d.n), 'x', 1, 0 from "
      "(select 0 n union all select 1 union all select 2 union all select 3 union all select 4 union all select 5 "
      "union all select 6 union all select 7 union all select 8 union all select 9) a, "
      "(select 0 n union all select 1 union all select 2 union all select 3 union all select 4 union all select 5 "
      "union all select 6 union all select 7 union all select 8 union all select 9) b, "
      "(select 0 n union all select 1 union all select 2 union all select 3 union all select 4 union all select 5 "
      "union all select 6 union all select 7 union all select 8 union all select 9) c, "
      "(select 0 n union all select 1 union all select 2 union all select 3 union all select 4 union all select 5 "
      "union all select 6 union all select 7 union all select 8 union all select 9) d "
      "where a.n*1000 + b.n*100 + c.n*10 + d.n < 5001");
  // 5001 generated and the two allowed entries.
  Ran ran = RunCli("list catalogue --format csv", home.path());
  ASSERT_EQ(ran.code, 0);
  std::size_t lines = 0;
  // Counts CR LF line ends: the header plus the 5000 rows shown.
  for (std::size_t p = 0; (p = ran.out.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, 5001u);  // header and 5000 rows
  EXPECT_EQ(ran.err, "tavelo-push list: 返回行数为5003 只显示前5000 请增加过滤条件！\n");

  // --name x matches only the 5001 generated rows, still over the limit.
  ran = RunCli("list catalogue --format csv --name x", home.path());
  EXPECT_EQ(ran.err, "tavelo-push list: 返回行数为5001 只显示前5000 请增加过滤条件！\n");
  // Z1 matches Z1, Z10–Z19, Z100–Z199 and Z1000–Z1999: 1 + 10 + 100 + 1000 = 1111 rows, under the
  // limit, so no warning.
  ran = RunCli("list catalogue --format csv --code Z1", home.path());
  EXPECT_EQ(ran.err, "");
}

// A search longer than a page (1000 rows) is read in pages and written as it
// arrives, in the grid's order: a document's lines of one upload time stay
// together in the order they were logged, also across a page's end.
TEST_F(ListCommand, ALongSearchIsListedWholeInTheGridsOrder) {
  // seq_1_to_2600 gives 2600 lines in documents S0 to S371 of up to seven lines each, one minute
  // apart. With LS302's two lines that makes 2602, and some documents straddle the 1000-row page
  // ends.
  database.Execute(
      "insert into taveloSaleOrder(saleOrderFlag, sourceOrderCode, orderTime, itemNo, medicineCode, medicineName, "
      "unitName, uploadFlag, uploadTime, uploadNote) select 1, concat('S', seq div 7), '2020-05-01', seq mod 7, "
      "'G001', '阿莫西林胶囊', '盒', 1, date_add('2020-05-01 10:00:00', interval seq div 7 minute), '' "
      "from seq_1_to_2600");
  // The order the listing must reproduce: newest upload first, and within an upload time by id,
  // which is the logged order.
  const db::Rows expected = database.Query(
      "select saleOrderId from taveloSaleOrder where uploadTime >= '2020-05-01' order by uploadTime desc, saleOrderId");
  ASSERT_EQ(expected.size(), 2602u);

  Ran ran = RunCli("list sales --date 2020-05-01 --format csv", home.path());
  ASSERT_EQ(ran.code, 0) << ran.err;
  std::vector<std::string> ids;
  // Skips the header; the first field of each line is saleOrderId.
  for (std::size_t p = ran.out.find("\r\n") + 2, q; (q = ran.out.find("\r\n", p)) != std::string::npos; p = q + 2)
    ids.push_back(ran.out.substr(p, ran.out.find(',', p) - p));
  ASSERT_EQ(ids.size(), expected.size());
  for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], expected.row(i).at(0)) << i;

  // JSON must give the same ids in the same order as CSV.
  EXPECT_EQ(Field("sales --date 2020-05-01", "saleOrderId"), ids);

  // The table: header, every row numbered, the footer with the count.
  ran = RunCli("list sales --date 2020-05-01", home.path());
  ASSERT_EQ(ran.code, 0) << ran.err;
  std::vector<std::string> lines;
  for (std::size_t p = 0, q; (q = ran.out.find('\n', p)) != std::string::npos; p = q + 1)
    lines.push_back(ran.out.substr(p, q - p));
  // 2604 lines are the header, 2602 numbered rows and the footer, so lines[2602] is the last row.
  ASSERT_EQ(lines.size(), 2604u);
  EXPECT_EQ(Words(lines[2602]).at(0), "2602");
  EXPECT_EQ(Words(lines.back()), (std::vector<std::string>{"合计:", "2602"}));
  // Rows past the first thousand keep the first thousand's columns.
  EXPECT_EQ(Columns(lines[2000].substr(0, lines[2000].find("阿莫西林胶囊"))),
            Columns(lines[1].substr(0, lines[1].find("阿莫西林胶囊"))));
}

}  // namespace
}  // namespace tavelo::testing
