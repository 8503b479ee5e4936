// backlog_bench: one push cycle over a backlog of N new sales, against the
// floor of the same database work done through one plain ODBC connection on
// the log-store definitions of the earlier version.
//
// For each case it generates an nfky ERP database in utf8mb4 or utf8 (N
// sales of three lines over an allowed catalogue of 5,000 goods, already
// uploaded; no stock and no other documents, so the cycle's only real work
// is the sale upload), with the log store as the earlier version left it (no
// index on the catalogue log's code, every log table in utf8), then:
//   floor: the sale header query, one item query per document, and the
//          queued marks and log inserts applied one statement at a time in
//          one transaction, through plain ODBC calls; no JSON, no HTTP;
//   upgrade: the log store brought to this version's definitions, as a
//          start-up does once per install (timed on its own);
//   push:  `tavelo-push push-now` against the local platform, as a child
//          process, for its wall time and peak memory (max RSS). It sends the
//          backlog in requests of at most MAXELEMENTSPERPOST sales.
// Both are checked: every sale marked 1, three log rows per sale; the
// platform received N orders of three lines in requests of at most the
// bound. Statements are counted with the
// server's Questions and Com_* counters; the server must be private to the
// benchmark.
//
// usage: backlog_bench --push BIN --sim URL [--dsn NAME] [--sizes 1000,10000,50000,200000]
//                      [--floor-sizes 1000,10000,50000] [--charsets utf8mb4,utf8]
//                      [--max-elements 1000] [--no-index N|0] [--goods 5000] [--work DIR]
// The ODBC data source comes from ODBCSYSINI / ODBCINI.
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "BenchSupport.h"
#include "config/IniFile.h"
#include "config/Settings.h"
#include "db/OdbcDatabase.h"
#include "engine/PushEngine.h"
#include "model/SqlText.h"
#include "model/UnitTaveloType.h"
#include "store/Connection.h"
#include "engine/Preparation.h"
#include "store/LogStoreUpgrade.h"
#include "store/UnitTaveloPlatform.h"
#include "util/Paths.h"

namespace tavelo::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// ---------------------------------------------------------------------------
// Plain ODBC: one connection, one statement handle, rows as text.

class PlainOdbc {
 public:
  // Connects once with the full connection text and never prompts. A failed connect throws with
  // the driver's first diagnostic for the connection handle. Query and Execute both use the one
  // statement handle allocated at the end, so they run strictly one after another.
  explicit PlainOdbc(const std::string& connectionText) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN r = SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)connectionText.c_str(), SQL_NTS, out, sizeof out,
                                         &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r)) throw std::runtime_error("connect: " + Diagnostic(SQL_HANDLE_DBC, dbc_));
    // Each Query and Execute closes this handle's cursor before returning, so the next call on the
    // same object always finds the handle free.
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
  }
  // Frees the statement handle before disconnecting, and the connection before the environment,
  // because ODBC frees child handles ahead of their parents.
  ~PlainOdbc() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  // A copy would free the same three handles twice, so copying and assignment are removed.
  PlainOdbc(const PlainOdbc&) = delete;
  PlainOdbc& operator=(const PlainOdbc&) = delete;

  // Holds a whole result in memory as text. A NULL column comes back as an empty string, so it
  // reads the same as a stored empty value.
  struct Result {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    // Looks a name up without regard to case and returns the first match. For example, columns
    // {"saleOrderId", "orderTime"} asked for "ORDERTIME" give 1. An absent name throws rather than
    // returning -1, so a changed builder query fails loudly.
    int Column(const char* name) const {
      for (std::size_t i = 0; i < columns.size(); ++i)
        if (strcasecmp(columns[i].c_str(), name) == 0) return static_cast<int>(i);
      throw std::runtime_error(std::string("no column ") + name);
    }
  };

  // Executes the text directly, takes the column names from the result description, then fetches
  // every row. Each cell is read with SQLGetData as character data, in pieces if needed, so long
  // values arrive whole.
  Result Query(const std::string& sql) {
    // Check lets SQL_NO_DATA through, which covers statements that touch no rows.
    Check(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), static_cast<SQLINTEGER>(sql.size())), sql);
    Result result;
    SQLSMALLINT count = 0;
    // For a statement without a result set the count stays 0, so there are no columns and the
    // first fetch ends the loop.
    SQLNumResultCols(stmt_, &count);
    for (SQLSMALLINT c = 1; c <= count; ++c) {
      SQLCHAR name[256];
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeCol(stmt_, c, name, sizeof name, &nameLength, &type, &size, &digits, &nullable);
      // Names longer than the 256-byte buffer come back cut short, and Column would then not find
      // them.
      result.columns.emplace_back(reinterpret_cast<char*>(name));
    }
    // The loop ends on SQL_NO_DATA after the last row, and also on a fetch error, which leaves the
    // rows read so far.
    while (SQL_SUCCEEDED(SQLFetch(stmt_))) {
      std::vector<std::string> row(count);
      for (SQLSMALLINT c = 1; c <= count; ++c) {
        char buffer[4096];
        SQLLEN indicator = 0;
        // With SQL_C_CHAR the driver ends each piece with a NUL, so a full buffer holds at most
        // 4095 data bytes. SQL_SUCCESS_WITH_INFO means more of the value remains and the loop asks
        // again. SQL_SUCCESS marks the last piece.
        for (;;) {
          const SQLRETURN r = SQLGetData(stmt_, c, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
          // A NULL value stops at once and leaves the cell empty. An error on a column also stops,
          // keeping what was appended so far.
          if (r == SQL_NO_DATA || !SQL_SUCCEEDED(r) || indicator == SQL_NULL_DATA) break;
          // Traced for a 10,000-byte value: the first call reports 10000 and takes 4095, the
          // second reports 5905 and takes 4095, and the third reports 1810, takes 1810 and returns
          // SQL_SUCCESS, for 10,000 bytes in all. When the length is unknown (SQL_NO_TOTAL), a
          // full piece of 4095 bytes is taken.
          const std::size_t got =
              (indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(sizeof buffer)) ? sizeof buffer - 1
                                                                                              : indicator;
          row[c - 1].append(buffer, got);
          if (r == SQL_SUCCESS) break;
        }
      }
      result.rows.push_back(std::move(row));
    }
    // Closing the cursor frees the shared handle for the next statement.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    return result;
  }

  // Runs statements whose results are not wanted. It steps through any further result sets, as
  // text holding several statements produces, before closing the cursor.
  void Execute(const std::string& sql) {
    Check(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), static_cast<SQLINTEGER>(sql.size())), sql);
    while (SQL_SUCCEEDED(SQLMoreResults(stmt_))) {
    }
    SQLFreeStmt(stmt_, SQL_CLOSE);
  }

  // Turning autocommit off makes every statement up to Commit part of one transaction. Begin and
  // Commit must therefore come in pairs on the same object.
  void Begin() {
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  }
  // A failed commit throws before autocommit is restored. A successful one puts the connection
  // back to one transaction per statement.
  void Commit() {
    if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)))
      throw std::runtime_error("commit: " + Diagnostic(SQL_HANDLE_DBC, dbc_));
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }

 private:
  // Reads the diagnostic before SQLFreeStmt, because any later call on the handle clears its
  // diagnostic records. The statement text in the message is cut to 300 characters, so a long bulk
  // insert does not flood the error.
  void Check(SQLRETURN r, const std::string& sql) {
    if (SQL_SUCCEEDED(r) || r == SQL_NO_DATA) return;
    const std::string message = Diagnostic(SQL_HANDLE_STMT, stmt_);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    throw std::runtime_error(message + "\n  in: " + sql.substr(0, 300));
  }
  // Returns only the text of the first diagnostic record. The SQLSTATE and the native error code
  // are read but dropped.
  static std::string Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6], text[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
      return reinterpret_cast<char*>(text);
    return "unknown ODBC error";
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

// ---------------------------------------------------------------------------
// The generated ERP database.

std::vector<std::string> SchemaSql(bool documentNumberIndex, const std::string& charset) {
  // Every statement is written with utf8mb4 and rewritten below for the case's character set. When
  // documentNumberIndex is false, t_retail_order is created without the index on billNo, which is
  // the no-index case.
  std::vector<std::string> sql = {
      "create table t_bas_manufacturer (Id int primary key, ManufacturerName varchar(100)) default charset=utf8mb4",
      "create table t_bas_code (ItemCode varchar(20) primary key, ParentCode varchar(20), cdname varchar(50), "
      "cdclass varchar(20)) default charset=utf8mb4",
      "create table t_bas_goods (id int primary key, goodscode varchar(50), GoodsName varchar(100), "
      "commonname varchar(100), specification varchar(100), Manufacturer int, standardUnit varchar(20), "
      "splitcount int, key ix_goods_code (goodscode)) default charset=utf8mb4",
      "create table t_warehouse_inventory (id int auto_increment primary key, goodsId int, "
      "standardUnitCount decimal(18,4), splitUnit varchar(20), splitCount int, splitUnitCount decimal(18,4), "
      "key ix_inventory_goods (goodsId)) default charset=utf8mb4",
      "create table t_warehouse_instore (id int primary key, BillNo varchar(50), createDt datetime, "
      "instoreType varchar(20), bizStateFlag int, key ix_instore_billno (BillNo)) default charset=utf8mb4",
      "create table t_warehouse_instore_details (id int auto_increment primary key, instoreId int, sno int, "
      "GoodsId int, standardunitcount decimal(18,4), price decimal(18,4), BatchNo varchar(50), "
      "ManufactureDt datetime, ValidityDt datetime, bizStateflag int, key ix_instore_details_doc (instoreId)) "
      "default charset=utf8mb4",
      "create table t_warehouse_outstore (id int primary key, BillNo varchar(50), createDt datetime, "
      "outstoreType varchar(20), bizStateFlag int, key ix_outstore_billno (BillNo)) default charset=utf8mb4",
      "create table t_warehouse_outstore_details (id int auto_increment primary key, outstoreId int, sno int, "
      "GoodsId int, standardunitcount decimal(18,4), price decimal(18,4), BatchNo varchar(50), "
      "ManufactureDt datetime, ValidityDt datetime, bizStateflag int, key ix_outstore_details_doc (outstoreId)) "
      "default charset=utf8mb4",
      std::string("create table t_retail_order (id int primary key, billNo varchar(50), createdt datetime, "
                  "status char(1), totalamount decimal(18,2), discountAmount decimal(18,2), "
                  "factamount decimal(18,2)") +
          (documentNumberIndex ? ", key ix_retail_billno (billNo)" : "") + ") default charset=utf8mb4",
      "create table t_retail_order_detail (id int auto_increment primary key, retailOrderId int, sno int, "
      "GoodsId int, IsSplit char(1), UseUnitCount decimal(18,4), UnitPrice decimal(18,4), "
      "TotalAmount decimal(18,2), discountAmount decimal(18,2), factAmount decimal(18,2), BatchNo varchar(50), "
      "ManufactureDt datetime, ValidityDt datetime, status char(1), key ix_retail_detail_doc (retailOrderId)) "
      "default charset=utf8mb4",
      "create table t_retail_specialtydrugs (id int auto_increment primary key, retailorderid int, "
      "PurchaseMedicinesPerson varchar(50), PurchaseMedicinesPersontel varchar(50), "
      "PurchaseMedicinesPersonSex varchar(10), PurchaseMedicinesPersonAge varchar(10), "
      "key ix_specialtydrugs_order (retailorderid)) default charset=utf8mb4",
  };
  // rfind finds the clause that ends each statement, and the text is cut there and rebuilt with
  // the case's character set. For charset "utf8", "...(retailorderid)) default charset=utf8mb4"
  // becomes "...(retailorderid)) default charset=utf8". For utf8mb4 the text is unchanged.
  for (auto& statement : sql) {
    const auto at = statement.rfind("default charset=utf8mb4");
    if (at != std::string::npos) statement = statement.substr(0, at) + "default charset=" + charset;
  }
  return sql;
}

// The log store as the earlier version's definitions made it: no index on
// the codes, every table DEFAULT CHARSET=utf8.
std::vector<std::string> EarlierDefinitionsSql() {
  // The two index drops come first and the conversions after. These statements run after
  // PrepareLogStore has built the current definitions, so the indexes named by the two constants
  // exist when they are dropped.
  std::vector<std::string> sql = {
      std::string("drop index `") + kMedicineCodeIndex + "` on taveloMedicine",
      std::string("drop index `") + kPharmacyCodeIndex + "` on taveloPharmacy",
  };
  // "convert to character set" changes the table default and also every existing text column of
  // these eight tables.
  for (const char* table : {"taveloConfig", "taveloMedicine", "taveloStock", "taveloStockIn", "taveloStockOut",
                            "taveloSaleOrder", "taveloSaleOrderReturned", "taveloPharmacy"})
    sql.push_back(std::string("alter table ") + table + " convert to character set utf8");
  return sql;
}

// Bulk inserts from MariaDB's sequence tables: a few seconds for 50,000 sales.
std::vector<std::string> DataSql(int sales, int goods) {
  // Builds all rows with set statements instead of one insert per row. Goods ids run from 1 to g
  // with codes such as G000042. Each good's manufacturer is 1 + id % 50, so every good names one
  // of the 50 manufacturers. Units cycle U01, U02, U03, and every fourth good gets a split count
  // of 12. Sale ids run from 1 to N, with bill numbers "LS" plus nine digits.
  const std::string n = std::to_string(sales);
  const std::string g = std::to_string(goods);
  // Other lines count 1 + (o + s) % 3 units. After the lines are in, each sale's total and paid
  // amount become the sum of its line totals. Every tenth sale gets a buyer record, one in twenty
  // of them 男.
  return {
      "insert into t_bas_manufacturer select seq, concat('制药厂', seq, '号有限公司') from seq_1_to_50",
      "insert into t_bas_code values ('UNIT', '', '单位', 'unit'), ('U01', 'UNIT', '盒', ''), "
      "('U02', 'UNIT', '瓶', ''), ('U03', 'UNIT', '支', '')",
      "insert into t_bas_goods select seq, concat('G', lpad(seq, 6, '0')), concat('药品', seq, '号片'), "
      "concat('通用名', seq), '0.25g*24片', 1 + seq % 50, elt(1 + seq % 3, 'U01', 'U02', 'U03'), "
      "if(seq % 4 = 0, 12, null) from seq_1_to_" + g,
      "insert into t_retail_order select seq, concat('LS', lpad(seq, 9, '0')), "
      "timestampadd(second, seq * 20, '2021-01-04 08:00:00'), 'A', 0, 0, 0 from seq_1_to_" + n,
      // Lines: three per sale; a line of goods sold by the piece every so often.
      "insert into t_retail_order_detail (retailOrderId, sno, GoodsId, IsSplit, UseUnitCount, UnitPrice, "
      "TotalAmount, discountAmount, factAmount, BatchNo, ManufactureDt, ValidityDt, status) "
      "select x.oid, x.sno, x.gid, if(x.split, 'T', 'F'), x.cnt, 1.5 + x.gid % 40, "
      "x.cnt * (1.5 + x.gid % 40), 0, x.cnt * (1.5 + x.gid % 40), concat('B', x.gid % 1000), "
      "if(x.sno = 1, '2020-06-01 00:00:00', null), '2023-05-31 00:00:00', 'A' "
      "from (select o.seq oid, s.seq sno, 1 + (o.seq * 7 + s.seq * 1013) % " + g + " gid, "
      "(o.seq % 5 = 0 and (o.seq * 7 + s.seq * 1013) % 4 = 3) split, "
      "if(o.seq % 5 = 0 and (o.seq * 7 + s.seq * 1013) % 4 = 3, 6, 1 + (o.seq + s.seq) % 3) cnt "
      "from seq_1_to_" + n + " o join seq_1_to_3 s) x",
      "update t_retail_order o join (select retailOrderId, sum(TotalAmount) t from t_retail_order_detail "
      "group by retailOrderId) x on x.retailOrderId = o.id set o.totalamount = x.t, o.factamount = x.t",
      "insert into t_retail_specialtydrugs (retailorderid, PurchaseMedicinesPerson, PurchaseMedicinesPersontel, "
      "PurchaseMedicinesPersonSex, PurchaseMedicinesPersonAge) select seq, '张三', concat('138', lpad(seq, 8, '0')), "
      "if(seq % 20 = 0, '男', '女'), 30 + seq % 40 from seq_1_to_" + n + " where seq % 10 = 0",
  };
}

// The allowed catalogue as allowing and one accepted catalogue upload leave it.
const char* kAllowedCatalogueSql =
    "insert into taveloMedicine (medicineCode, medicineName, medicineCommonName, specification, manufacturer, "
    "medicineUnit, allowFlag, allowTime, uploadFlag, uploadTime, uploadBill) "
    "select a.goodscode, ifnull(a.GoodsName, a.commonname), ifnull(a.commonname, a.GoodsName), a.specification, "
    "c.ManufacturerName, d.cdname, 1, sysdate(), 1, sysdate(), 1 "
    "from t_bas_goods a join t_bas_manufacturer c on c.Id = a.Manufacturer join t_bas_code d on d.ItemCode = "
    "a.standardUnit";

// ---------------------------------------------------------------------------
// Server counters.

const char* const kCounters[] = {"Questions", "Com_select", "Com_update", "Com_insert", "Com_commit", "Com_set_option"};

// Reads the six global status counters into a map keyed by variable name. The counters are global,
// so statements from every connection on the server count. A variable missing from the answer
// makes Delta's at() throw.
std::map<std::string, long long> Counters(PlainOdbc& odbc) {
  std::map<std::string, long long> out;
  const auto result = odbc.Query(
      "show global status where Variable_name in ('Questions','Com_select','Com_update','Com_insert',"
      "'Com_commit','Com_set_option')");
  for (const auto& row : result.rows) out[row[0]] = std::atoll(row[1].c_str());
  return out;
}

// Differences of the server counters over one measured run: all statements received, plus selects,
// updates, inserts, commits and SET statements.
struct Statements {
  long long questions = 0, select = 0, update = 0, insert = 0, commit = 0, set = 0;
};

// Each field is after minus before. Both snapshots must come from Counters so that every key
// exists.
Statements Delta(const std::map<std::string, long long>& before, const std::map<std::string, long long>& after) {
  auto d = [&](const char* k) { return after.at(k) - before.at(k); };
  Statements s;
  // For example, a before of 100 and an after of 161 give 60 statements from the measured work.
  s.questions = d("Questions") - 1;  // the second counter query itself
  s.select = d("Com_select");
  s.update = d("Com_update");
  s.insert = d("Com_insert");
  s.commit = d("Com_commit");
  s.set = d("Com_set_option");
  return s;
}

// ---------------------------------------------------------------------------
// The local platform.

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  // Appends each chunk curl delivers. Returning the full byte count tells curl the chunk was
  // taken, and any other value would abort the transfer.
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Sends a GET when postBody is null and a POST of that body otherwise. Only transport failures
// throw: an HTTP error status still returns its body as the answer.
std::string Http(const std::string& url, const std::string* postBody) {
  CURL* curl = curl_easy_init();
  std::string answer;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  // Without a given size, curl takes the body's length from its terminating NUL, and the body must
  // stay alive until curl_easy_perform returns, which it does here.
  if (postBody) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->c_str());
  const CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) throw std::runtime_error(url + ": " + curl_easy_strerror(rc));
  return answer;
}

// ---------------------------------------------------------------------------
// One case.

struct Options {
  std::string pushBin;
  std::string simUrl;  // ends with '/'
  std::string dsn = "tavelo_test";
  std::vector<int> sizes = {1000, 10000, 50000, 200000};
  // Sizes at which the floor also runs. A size listed here but not in sizes or the no-index size
  // never runs.
  std::vector<int> floorSizes = {1000, 10000, 50000};
  std::vector<std::string> charsets = {"utf8mb4", "utf8"};
  int maxElements = 1000;
  // 0 adds no no-index case. A positive value adds one case of that size per character set,
  // without the document-number index.
  int noIndexSize = 0;
  int goods = 5000;
  // Relative at first. Main makes it absolute so the paths handed to the child process do not
  // depend on its working directory.
  fs::path work = "bench-work";
};

// A case: N sales in an ERP database of one character set, with or without
// the document-number index.
struct Case {
  int sales = 0;
  std::string charset = "utf8mb4";
  bool index = true;
  // Whether the plain-ODBC floor is measured for this case. The warm-up sets it to false.
  bool floor = true;
  // Used as the database name and in the work-file names. For example, 1000 sales in utf8 without
  // the index give bench_1000_utf8_noindex.
  std::string Name() const { return "bench_" + std::to_string(sales) + "_" + charset + (index ? "" : "_noindex"); }
  // The table's charset column, for example "utf8 noidx".
  std::string Label() const { return charset + (index ? "" : " noidx"); }
};

// What the platform received from one push.
struct Received {
  // Number of recorded requests to the order path.
  int requests = 0;
  std::size_t largestBody = 0;  // bytes
  // The most orders that any single request held, compared against the bound.
  int largestElements = 0;
};

struct Figures {
  Case c{};
  double floorSeconds = 0;
  Statements floorStatements;
  double upgradeSeconds = 0;
  double pushSeconds = 0;
  long maxRssKb = 0;
  Statements pushStatements;
  Received received;
  // Milliseconds per sale. For example, 12.5 seconds over 10,000 sales give 1.25. Without a floor
  // run it is 0, and PrintRow and PrintTargets then skip the ratio.
  double FloorMs() const { return c.floor ? floorSeconds / c.sales * 1000.0 : 0; }
  // Divides by the sale count without a guard, so every case is expected to have sales.
  double PushMs() const { return pushSeconds / c.sales * 1000.0; }
};

// Starts from GetErpKind(3) and fills in the login type, data source and database. The same "3"
// and "1" go into the local settings in Push, so the engine reaches the database the same way. An
// empty database name gives the server-level connection used for create and drop.
TTaveloErp NfkyErp(const Options& o, const std::string& database) {
  TTaveloErp erp = GetErpKind(3);
  erp.dbLoginType = "1";
  erp.dbIp = o.dsn;
  erp.dbName = database;
  return erp;
}

// Order matters here. PrepareLogStore needs the ERP tables and data in place. The earlier
// definitions can only be applied to the log tables it has made, and the catalogue insert reads
// the goods data. Recreating the database each time means no case sees another case's marks or
// logs.
void CreateDatabase(const Options& o, const Case& c) {
  const std::string name = c.Name();
  {
    PlainOdbc admin(OdbcConnectionString(NfkyErp(o, "")));
    admin.Execute("drop database if exists " + name);
    admin.Execute("create database " + name + " character set " + c.charset);
  }
  const TTaveloErp erp = NfkyErp(o, name);
  PlainOdbc odbc(OdbcConnectionString(erp));
  for (const auto& s : SchemaSql(c.index, c.charset)) odbc.Execute(s);
  for (const auto& s : DataSql(c.sales, o.goods)) odbc.Execute(s);

  db::OdbcDatabase database;
  database.Open(OdbcConnectionString(erp));
  const PreparationReport report = PrepareLogStore(database, erp, "2020-03-01");
  // Any error in the table, source or upgrade lists stops the case. The message carries the first
  // table error, or else the source error.
  if (!report.tableErrors.empty() || !report.sourceError.empty() || !report.upgrade.errors.empty())
    throw std::runtime_error("preparation failed: " +
                             (report.tableErrors.empty() ? report.sourceError : report.tableErrors.front()));
  for (const auto& s : EarlierDefinitionsSql()) database.Execute(s);
  database.Execute(kAllowedCatalogueSql);
  SaveConfigValue(database, erp, "clientId", "tavelo-test");
  SaveConfigValue(database, erp, "clientSecret", "tavelo-secret");
  SaveConfigValue(database, erp, "pharmacyId", "10001");
  SaveConfigValue(database, erp, "pharmacyName", "演示大药房");
  SaveConfigValue(database, erp, "minuteCount", "30");
}

// The upgrade a start-up or set-up makes of the earlier log store, once per
// install: timed on its own, so that the push measures the backlog.
double Upgrade(const Options& o, const std::string& name) {
  // The connection is opened before the clock starts, so only UpgradeLogStore is timed. The first
  // error it reports is thrown.
  db::OdbcDatabase database;
  database.Open(OdbcConnectionString(NfkyErp(o, name)));
  const auto start = Clock::now();
  const UpgradeReport report = UpgradeLogStore(database, NfkyErp(o, name));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!report.errors.empty()) throw std::runtime_error("upgrade: " + report.errors.front());
  return seconds;
}

// The log store is upgraded: the index exists and the catalogue log has the
// collation of the ERP's goods code.
void VerifyUpgraded(const Options& o, const std::string& name) {
  // Passes only when the index query returns at least one row and the medicineCode column of
  // taveloMedicine has the same collation as the ERP goods table's row. A missing log row leaves
  // logCode empty and also fails.
  const TTaveloErp erp = NfkyErp(o, name);
  PlainOdbc odbc(OdbcConnectionString(erp));
  if (odbc.Query(MedicineCodeIndexExistsSql(erp)).rows.empty())
    throw std::runtime_error("push: the catalogue log has no index on medicineCode");
  const auto charsets = odbc.Query(LogCharsetSql(erp, {"taveloMedicine"}));
  const int table = charsets.Column("tableName"), column = charsets.Column("columnName");
  const int collation = charsets.Column("collationName");
  std::string logCode, goodsCode;
  for (const auto& row : charsets.rows) {
    if (row[table] == GoodsTableOf(erp)) goodsCode = row[collation];
    else if (row[column] == "medicineCode") logCode = row[collation];
  }
  if (logCode.empty() || logCode != goodsCode)
    throw std::runtime_error("push: the catalogue log's collation differs from the goods code's");
}

// The engine's database work for the sale upload, without JSON or HTTP: the
// same statement texts, from the same builders, in the same order.
double Floor(const Options& o, const std::string& name, Statements& statements) {
  // The counter connection is opened before the clock starts, so its connect is not timed. The
  // work connection is opened and closed inside the timed block, so the connect and disconnect are
  // timed and counted. The counters are read once the block has ended.
  const TTaveloErp erp = NfkyErp(o, name);
  PlainOdbc counters(OdbcConnectionString(erp));
  const auto before = Counters(counters);
  const auto start = Clock::now();
  {
    PlainOdbc odbc(OdbcConnectionString(erp));
    // The filter carries only uploadFlag "0". Every other field keeps its default for the header
    // builder.
    TTaveloSaleOrder filter{};
    filter.uploadFlag = "0";
    const auto headers = odbc.Query(SaleOrderHeaderSourceSql(erp, filter));
    const int hId = headers.Column("saleOrderId"), hCode = headers.Column("sourceOrderCode"),
              hTime = headers.Column("orderTime"), hPCode = headers.Column("pharmacyCode"),
              hPName = headers.Column("pharmacyName"), hMobile = headers.Column("patientMobile"),
              hName = headers.Column("patientName"), hSex = headers.Column("patientSex"),
              hAge = headers.Column("patientAge");
    // The marks and log inserts are built while reading and applied afterwards in one transaction,
    // so no write falls between the per-sale item queries.
    std::vector<std::string> queue;
    for (const auto& h : headers.rows) {
      TTaveloSaleOrder doc{};
      doc.saleOrderId = h[hId];
      doc.sourceOrderCode = h[hCode];
      doc.orderTime = h[hTime];
      doc.couponAmount = doc.payAmount = "0";
      doc.SaleOrderFlag = "1";
      doc.pharmacyCode = h[hPCode];
      doc.pharmacyName = h[hPName];
      doc.patientMobile = h[hMobile];
      doc.patientName = h[hName];
      doc.patientSex = h[hSex];
      doc.patientAge = h[hAge];
      // One item query per header, so N sales cost N + 1 selects here.
      const auto items = odbc.Query(SaleOrderItemSourceSql(erp, doc));
      // A sale without items is marked -1 at once under autocommit, outside the queued
      // transaction, and nothing is logged for it.
      if (items.rows.empty()) {
        doc.uploadFlag = "-1";
        odbc.Execute(SaleOrderMarkSourceSql(erp, doc));
        continue;
      }
      // The order amount is the sum of its line totals. For example, lines of 33, 4.5 and 12 give
      // 49.5, formatted by FormatAmount.
      const int cTotal = items.Column("totalPrice");
      double amount = 0;
      for (const auto& r : items.rows) amount += ParseAmount(r[cTotal]);
      doc.orderAmount = FormatAmount(amount);
      // A table of pointers to members, so one loop copies each item column into its field. The
      // column positions are looked up once per sale, not once per row.
      struct Col {
        std::string TTaveloSaleOrder::*field;
        int index;
      };
      const Col cols[] = {
          {&TTaveloSaleOrder::itemNo, items.Column("itemNo")},
          {&TTaveloSaleOrder::medicineCode, items.Column("medicineCode")},
          {&TTaveloSaleOrder::medicineName, items.Column("medicineName")},
          {&TTaveloSaleOrder::medicineCommonName, items.Column("medicineCommonName")},
          {&TTaveloSaleOrder::specification, items.Column("specification")},
          {&TTaveloSaleOrder::manufacturer, items.Column("manufacturer")},
          {&TTaveloSaleOrder::medicineUnit, items.Column("medicineUnit")},
          {&TTaveloSaleOrder::quantity, items.Column("quantity")},
          {&TTaveloSaleOrder::unitName, items.Column("unitName")},
          {&TTaveloSaleOrder::unitPrice, items.Column("unitPrice")},
          {&TTaveloSaleOrder::totalPrice, cTotal},
          {&TTaveloSaleOrder::batchNumber, items.Column("batchNumber")},
          {&TTaveloSaleOrder::productionDate, items.Column("productionDate")},
          {&TTaveloSaleOrder::expiringDate, items.Column("expiringDate")},
      };
      // The same doc is reused for every line. The header fields stay, and the line fields are
      // overwritten row by row.
      doc.uploadFlag = "1";
      bool marked = false;
      // The mark is queued once per sale, built from its first line, ahead of that line's log
      // insert. A three-line sale queues a mark and three inserts, so 10,000 sales queue 40,000
      // statements.
      for (const auto& r : items.rows) {
        for (const auto& c : cols) doc.*c.field = Trim(r[c.index]);
        if (!marked) queue.push_back(SaleOrderMarkSourceSql(erp, doc));
        marked = true;
        queue.push_back(SaleOrderLogInsertSql(erp, doc));
      }
    }
    // With no headers the queue is empty and the transaction commits nothing.
    odbc.Begin();
    for (const auto& s : queue) odbc.Execute(s);
    odbc.Commit();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  statements = Delta(before, Counters(counters));
  return seconds;
}

// Undoes the floor's effects: the floor leaves every sale marked and logged, and without this
// reset the push would find no backlog.
void Reset(const Options& o, const std::string& name) {
  PlainOdbc odbc(OdbcConnectionString(NfkyErp(o, name)));
  odbc.Execute("update t_retail_order set taveloFlag=null, taveloTime=null");
  odbc.Execute("truncate table taveloSaleOrder");
}

// Expects exactly N sales marked 1 and 3N log rows with uploadFlag 1. For example, 1000 sales must
// give 1000 and 3000.
void Verify(const Options& o, const std::string& name, int sales, const char* what) {
  PlainOdbc odbc(OdbcConnectionString(NfkyErp(o, name)));
  const auto marked = odbc.Query("select count(*) from t_retail_order where taveloFlag=1").rows[0][0];
  const auto logged = odbc.Query("select count(*) from taveloSaleOrder where uploadFlag=1").rows[0][0];
  if (std::stoi(marked) != sales || std::stoi(logged) != 3 * sales)
    throw std::runtime_error(std::string(what) + ": " + marked + " sales marked and " + logged +
                             " log rows, expected " + std::to_string(sales) + " and " + std::to_string(3 * sales));
}

// The home directory is removed and recreated, so the child starts without settings or state from
// an earlier case. The home is set before the settings and the ini value are written, and the same
// directory is passed to the child with --home.
double Push(const Options& o, const std::string& name, int sales, long& maxRssKb, Statements& statements,
            Received& received) {
  const TTaveloErp erp = NfkyErp(o, name);
  const fs::path home = o.work / ("home-" + name);
  fs::remove_all(home);
  fs::create_directories(home);
  SetProgramHome(home);
  LocalSettings local;
  local.erpTypeId = "3";
  local.dbLoginType = "1";
  local.dbIp = o.dsn;
  local.dbName = name;
  WriteLocalSettings(local);
  std::string bound = std::to_string(o.maxElements);
  // The bound is written as text under the agent section.
  IniValue(kAgentSection, "maxElementsPerPost", bound, IniMode::Write);

  const std::string reset = "{}";
  // Clears what the platform has recorded, so the request list read afterwards holds only this
  // push.
  Http(o.simUrl + "__sim/reset", &reset);

  // Opened before the clock starts, so the counter connection's connect is not timed.
  PlainOdbc counters(OdbcConnectionString(erp));
  const auto before = Counters(counters);
  const fs::path log = o.work / ("push-" + name + ".log");
  const fs::path rss = o.work / ("push-" + name + ".rss");
  const auto start = Clock::now();
  // Through a fresh image of this program: a child forked from the benchmark
  // itself would report the benchmark's own high-water mark as its peak.
  const pid_t child = fork();
  // The child sets the platform URL in its environment and re-executes this program as "--launch
  // LOG RSS BIN --home HOME push-now". Launch then sees argv[2] as the log, argv[3] as the RSS
  // file and argv + 4 as the command.
  if (child == 0) {
    setenv("TAVELO_PLATFORM_URL", o.simUrl.c_str(), 1);
    execl("/proc/self/exe", "backlog_bench", "--launch", log.c_str(), rss.c_str(), o.pushBin.c_str(), "--home",
          home.c_str(), "push-now", static_cast<char*>(nullptr));
    // Reached only if exec fails. _exit skips the stdio flush and exit handlers of the copied
    // parent state. The 127 is then reported as a failed push.
    _exit(127);
  }
  int status = 0;
  // The time includes the launcher's own start-up, not only push-now.
  waitpid(child, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  statements = Delta(before, Counters(counters));
  maxRssKb = 0;
  // The peak stays 0 when the file is missing or does not hold a number.
  if (FILE* in = std::fopen(rss.c_str(), "r")) {
    if (std::fscanf(in, "%ld", &maxRssKb) != 1) maxRssKb = 0;
    std::fclose(in);
  }
  // Checked after the counters and the RSS file are read, so those figures are set even when the
  // push fails.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("push-now failed, see " + log.string());

  // What the platform received: N orders of three lines, in requests of at
  // most the bound.
  const auto requests =
      nlohmann::json::parse(Http(o.simUrl + "__sim/requests?path=pharmacy/pushPharmacyOrder", nullptr));
  received = Received{};
  std::size_t orders = 0, lines = 0;
  for (const auto& request : requests) {
    const std::string text = request["body"].get<std::string>();
    const auto body = nlohmann::json::parse(text);
    ++received.requests;
    received.largestBody = std::max(received.largestBody, text.size());
    // For an array body, size() is the number of orders in that request.
    received.largestElements = std::max(received.largestElements, static_cast<int>(body.size()));
    orders += body.size();
    for (const auto& order : body) lines += order["items"].size();
  }
  // Needs every sale and exactly three lines per order. For example, 1000 sales must arrive as
  // 1000 orders and 3000 lines, however they are split across requests.
  if (orders != static_cast<std::size_t>(sales) || lines != 3 * orders)
    throw std::runtime_error("the platform received " + std::to_string(orders) + " orders of " +
                             std::to_string(lines) + " lines");
  // A request holding more orders than the configured bound fails the case.
  if (received.largestElements > o.maxElements)
    throw std::runtime_error("a request held " + std::to_string(received.largestElements) + " orders");
  return seconds;
}

// Empty items are skipped, so "1000,,5000" gives {1000, 5000}. A non-number makes stoi throw, and
// Main's option loop turns that into exit code 2.
std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> out;
  for (const auto& item : ParseList(text)) out.push_back(std::stoi(item));
  return out;
}

// The floor and ratio columns show "-" when the floor did not run. The ratio is push ms per sale
// over floor ms per sale.
void PrintRow(const Figures& f) {
  char floorMs[16] = "-", ratio[16] = "-";
  if (f.c.floor) {
    std::snprintf(floorMs, sizeof floorMs, "%.3f", f.FloorMs());
    std::snprintf(ratio, sizeof ratio, "%.3f", f.PushMs() / f.FloorMs());
  }
  // Converts the peak from KB to MB and the largest body from bytes to KB.
  std::printf("| %7d | %-13s | %8s | %9.2f | %8.2f | %7.3f | %6s | %6.1f | %9.1f | %8d |\n", f.c.sales,
              f.c.Label().c_str(), floorMs, f.upgradeSeconds, f.pushSeconds, f.PushMs(), ratio, f.maxRssKb / 1024.0,
              f.received.largestBody / 1024.0, f.received.requests);
  std::fflush(stdout);
}

// The targets, per character set: push at most a quarter of the floor at
// 10,000 and 50,000; cost per document flat within 25%; peak RSS at the
// largest size under 100 MB and within 1.5x of the peak at 10,000.
void PrintTargets(const std::vector<Figures>& all, const std::vector<std::string>& charsets) {
  // Only indexed cases count toward the targets, grouped by character set.
  std::printf("\nTargets:\n");
  for (const auto& charset : charsets) {
    std::vector<const Figures*> rows;
    for (const auto& f : all)
      if (f.c.charset == charset && f.c.index) rows.push_back(&f);
    if (rows.empty()) continue;
    // The push/floor test runs only at 10,000 and 50,000 sales, and only where the floor ran.
    for (const Figures* f : rows)
      if (f->c.floor && (f->c.sales == 10000 || f->c.sales == 50000))
        std::printf("  %-8s %6d: push/floor %.3f (at most 0.25: %s)\n", charset.c_str(), f->c.sales,
                    f->PushMs() / f->FloorMs(), f->PushMs() <= 0.25 * f->FloorMs() ? "met" : "NOT met");
    // Takes the spread of ms per sale over all indexed sizes. For example, a low of 0.80 and a
    // high of 0.95 print 19% and are met, since 0.95 ≤ 1.00.
    double low = rows[0]->PushMs(), high = low;
    for (const Figures* f : rows) {
      low = std::min(low, f->PushMs());
      high = std::max(high, f->PushMs());
    }
    std::printf("  %-8s ms/doc from %.3f to %.3f: spread %.0f%% (at most 25%%: %s)\n", charset.c_str(), low, high,
                (high / low - 1) * 100, high <= 1.25 * low ? "met" : "NOT met");
    // Picks the row with the most sales and the 10,000 row. The RSS line is skipped when there is
    // no 10,000 row or when it is itself the largest.
    const Figures* largest = rows[0];
    const Figures* tenThousand = nullptr;
    for (const Figures* f : rows) {
      if (f->c.sales > largest->c.sales) largest = f;
      if (f->c.sales == 10000) tenThousand = f;
    }
    // For example, 60 MB at the largest size and 45 MB at 10,000 give a ratio of 1.33. That is
    // met, being under 100 MB and within 1.5x.
    if (tenThousand && largest != tenThousand)
      std::printf("  %-8s peak RSS %.1f MB at %d, %.1f MB at 10000: ratio %.2f (under 100 MB and 1.5x: %s)\n",
                  charset.c_str(), largest->maxRssKb / 1024.0, largest->c.sales, tenThousand->maxRssKb / 1024.0,
                  static_cast<double>(largest->maxRssKb) / tenThousand->maxRssKb,
                  largest->maxRssKb < 100 * 1024 && largest->maxRssKb <= 1.5 * tenThousand->maxRssKb ? "met"
                                                                                                    : "NOT met");
  }
}

// --launch LOG RSSFILE BIN ARGS...: runs BIN with its output in LOG, writes
// its peak resident size (KB) to RSSFILE and exits with its status.
int Launch(int argc, char** argv) {
  // Fewer than five arguments means no command was given, and the launcher exits with 2.
  if (argc < 5) return 2;
  const pid_t child = fork();
  if (child == 0) {
    // Standard output and standard error both go to the log. If the log cannot be opened, the
    // child keeps the inherited streams.
    if (FILE* out = std::fopen(argv[2], "w")) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    // execv does not search PATH, so BIN must be a path to the program.
    execv(argv[4], argv + 4);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 returns the child's resource usage along with its status. On Linux, ru_maxrss is the
  // peak resident size in KB.
  wait4(child, &status, 0, &usage);
  if (FILE* out = std::fopen(argv[3], "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  // A child ended by a signal gives 1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int Main(int argc, char** argv) {
  // Checked before any option parsing, so the launcher path started from Push never reads
  // benchmark options.
  if (argc > 1 && std::string(argv[1]) == "--launch") return Launch(argc, argv);
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Consumes the next argument as this option's value by advancing i, and throws when none is
    // left.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    // Unknown options, missing values and numbers stoi rejects all end the run with 2 before any
    // work starts.
    try {
      if (arg == "--push") o.pushBin = value();
      else if (arg == "--sim") o.simUrl = value();
      else if (arg == "--dsn") o.dsn = value();
      else if (arg == "--sizes") o.sizes = ParseSizes(value());
      else if (arg == "--floor-sizes") o.floorSizes = ParseSizes(value());
      else if (arg == "--charsets") o.charsets = ParseList(value());
      else if (arg == "--max-elements") o.maxElements = std::stoi(value());
      else if (arg == "--no-index") o.noIndexSize = std::stoi(value());
      else if (arg == "--goods") o.goods = std::stoi(value());
      else if (arg == "--work") o.work = value();
      else throw std::invalid_argument("unknown option " + arg);
    } catch (const std::exception& e) {
      std::cerr << "backlog_bench: " << e.what() << "\n";
      return 2;
    }
  }
  for (const auto& charset : o.charsets)
    if (charset != "utf8mb4" && charset != "utf8") {
      std::cerr << "backlog_bench: --charsets takes utf8mb4 and utf8\n";
      return 2;
    }
  // The push binary and the platform URL are required, and the bound must be at least 1.
  if (o.pushBin.empty() || o.simUrl.empty() || o.maxElements < 1) {
    std::cerr << "usage: backlog_bench --push BIN --sim URL [--dsn NAME] [--sizes 1000,10000,50000,200000] "
                 "[--floor-sizes 1000,10000,50000] [--charsets utf8mb4,utf8] [--max-elements 1000] "
                 "[--no-index N|0] [--goods 5000] [--work DIR]\n";
    return 2;
  }
  // The trailing slash lets request paths such as "__sim/reset" be appended directly.
  if (o.simUrl.back() != '/') o.simUrl += '/';
  fs::create_directories(o.work);
  o.work = fs::absolute(o.work);
  // curl's global set-up must come before the first Http call.
  curl_global_init(CURL_GLOBAL_DEFAULT);

  const auto floorAt = [&](int n) {
    return std::find(o.floorSizes.begin(), o.floorSizes.end(), n) != o.floorSizes.end();
  };
  std::vector<Case> cases;
  for (const auto& charset : o.charsets) {
    // Each character set gets every size with the index, and optionally one size without it. The
    // defaults give 2 × 4 = 8 cases, and --no-index 10000 makes 10.
    for (int n : o.sizes) cases.push_back({n, charset, true, floorAt(n)});
    if (o.noIndexSize > 0) cases.push_back({o.noIndexSize, charset, false, floorAt(o.noIndexSize)});
  }

  std::printf("MAXELEMENTSPERPOST %d; floor: the earlier log-store definitions; push: this build\n\n", o.maxElements);
  std::printf(
      "| sales   | ERP charset   | floor ms | upgrade s | push s   | ms/doc  | ratio  | RSS MB | body KB   | requests |\n");
  std::printf(
      "|--------:|---------------|---------:|----------:|---------:|--------:|-------:|-------:|----------:|---------:|\n");
  std::fflush(stdout);
  std::vector<Figures> all;
  try {
    // A fresh server answers its first work slowly: one push first, not reported.
    if (!cases.empty()) {
      // The warm-up uses the first case's character set with at most 1000 sales and no floor. Its
      // figures are dropped along with its database.
      const Case warmUp{std::min(1000, cases.front().sales), cases.front().charset, true, false};
      CreateDatabase(o, warmUp);
      Figures f;
      Push(o, warmUp.Name(), warmUp.sales, f.maxRssKb, f.pushStatements, f.received);
      PlainOdbc admin(OdbcConnectionString(NfkyErp(o, "")));
      admin.Execute("drop database if exists " + warmUp.Name());
    }
    // Per case: create the database, run the floor on the earlier definitions with its check and
    // reset, then time the upgrade, push, and check both the sales and the upgraded store. The
    // floor must come before Upgrade so that it measures the earlier definitions.
    for (const auto& c : cases) {
      const std::string name = c.Name();
      CreateDatabase(o, c);
      Figures f;
      f.c = c;
      if (c.floor) {
        f.floorSeconds = Floor(o, name, f.floorStatements);
        Verify(o, name, c.sales, "floor");
        Reset(o, name);
      }
      f.upgradeSeconds = Upgrade(o, name);
      f.pushSeconds = Push(o, name, c.sales, f.maxRssKb, f.pushStatements, f.received);
      Verify(o, name, c.sales, "push");
      VerifyUpgraded(o, name);
      PrintRow(f);
      all.push_back(f);
      // The big databases are not kept.
      PlainOdbc admin(OdbcConnectionString(NfkyErp(o, "")));
      admin.Execute("drop database if exists " + name);
    }
  } catch (const std::exception& e) {
    // The first failure ends the whole run with 1. Rows already printed stay, and the targets are
    // not printed.
    std::cerr << "backlog_bench: " << e.what() << "\n";
    return 1;
  }
  PrintTargets(all, o.charsets);
  std::printf("\nStatements (server counters, floor / push):\n");
  // Prints floor and push counts side by side. A case without a floor shows 0 for every floor
  // count.
  for (const auto& f : all)
    std::printf("  %7d %-13s select %lld/%lld, update %lld/%lld, insert %lld/%lld, commit %lld/%lld, set %lld/%lld\n",
                f.c.sales, f.c.Label().c_str(), f.floorStatements.select, f.pushStatements.select,
                f.floorStatements.update, f.pushStatements.update, f.floorStatements.insert,
                f.pushStatements.insert, f.floorStatements.commit, f.pushStatements.commit,
                f.floorStatements.set, f.pushStatements.set);
  curl_global_cleanup();
  return 0;
}

}  // namespace tavelo::bench

int main(int argc, char** argv) { return tavelo::bench::Main(argc, argv); }
