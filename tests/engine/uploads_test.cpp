// Catalogue, push status and stock uploads, and the upload pattern they
// share: the body, the queue, the transaction after acceptance, and that a
// failed attempt leaves the database as it was.
#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "store/UnitTaveloPlatform.h"

namespace tavelo::testing {
namespace {

using nlohmann::ordered_json;

// The column order for MakeRows in the catalogue tests; each row below lists its values in this
// order.
const std::vector<std::string> kMedicineColumns = {
    "medicineId", "medicineCode", "medicineName", "medicineCommonName", "specification", "manufacturer", "medicineUnit",
    "allowFlag",  "allowTime",    "uploadFlag",   "uploadTime",         "uploadNote",    "uploadBill"};

class CatalogueUpload : public EngineTest {
 protected:
  // The query for entries that are allowed (allowFlag 1) and not yet uploaded (uploadFlag 0);
  // canned rows are keyed on this exact SQL text.
  std::string Scan() const {
    TTaveloMedicine filter;
    filter.allowFlag = "1";
    filter.uploadFlag = "0";
    return MedicineLogQuerySql(erp, filter);
  }
  void TwoEntries() {
    // The first entry has padded values, which the body and the update must trim. The second has a
    // quote in its code, which the update must double.
    db.answers[Scan()] = MakeRows(kMedicineColumns,
                                  {{"1", " M1 ", " Aspirin ", "ASA", "", "Maker ", "box", "1", "", "0", "", "", "1"},
                                   {"2", "M'2", "Ibu", "", "", "", "", "1", "", "0", "", "", "1"}});
  }
  // The update of one entry, SQL Server dialect.
  static std::string Uploaded(const std::string& code, const std::string& sets) {
    // The expected update for one entry: it stamps uploadTime and sets uploadFlag to 1, followed
    // by the given sets. The code is passed in already quoted.
    return std::string(" update [taveloMedicine] set [uploadTime]=getdate() ") + kCrLf + "   , [uploadFlag] ='1'" +
           kCrLf + sets + "  where medicineCode = " + code + kCrLf;
  }
  // Empty fields are left out of the sets, so the blank specification of M1 and everything but the
  // name of M'2 are not written back.
  const std::string kFirstUpdate = Uploaded(
      "'M1'", ", medicineName = 'Aspirin', medicineCommonName = 'ASA', manufacturer = 'Maker', medicineUnit = 'box'");
  const std::string kSecondUpdate = Uploaded("'M''2'", ", medicineName = 'Ibu'");
};

TEST_F(CatalogueUpload, SendsTheArrayAndRecordsInOneTransactionOnceAccepted) {
  TwoEntries();
  EXPECT_EQ(engine->UploadMedicine(), 2);

  ASSERT_EQ(platform.requests.size(), 1u);
  EXPECT_EQ(platform.requests[0].endpoint, Endpoint::pushPharmacyMedicine);
  const std::string& body = platform.requests[0].body;
  // The body is a bare JSON array with one object per entry, each carrying the engine's pharmacy
  // id P-1. medicineUnit is sent as "unit", and the values are trimmed.
  EXPECT_EQ(body.front(), '[');
  EXPECT_EQ(body.back(), ']');
  const ordered_json expected = ordered_json::parse(
      R"([{"pharmacyId":"P-1","medicineCode":"M1","medicineName":"Aspirin","medicineCommonName":"ASA",)"
      R"("specification":"","manufacturer":"Maker","unit":"box"},)"
      R"({"pharmacyId":"P-1","medicineCode":"M'2","medicineName":"Ibu","medicineCommonName":"",)"
      R"("specification":"","manufacturer":"","unit":""}])");
  EXPECT_EQ(ordered_json::parse(body), expected);

  // The scan, the held entries, then the recording.
  EXPECT_EQ(db.Kinds(), (std::vector<std::string>{"open", "query", "query", "begin", "exec", "commit"}));
  // Both updates go to the database as one batch inside the transaction.
  EXPECT_EQ(db.Of("exec")[0].sql, Batch({kFirstUpdate, kSecondUpdate}));
  EXPECT_TRUE(db.Of("exec")[0].inTransaction);
  EXPECT_EQ(engine->RzFieldStatusMsg(), "药品已上传2条！");
  // The success log holds the label followed by the raw answer.
  EXPECT_NE(DayLog("SuccessLog_").find("药品目录上传成功{\"code\":0,\"success\":true,\"msg\":\"ok\",\"data\":2}"),
            std::string::npos);
}

TEST_F(CatalogueUpload, NothingAllowedAndNotUploadedPostsNothing) {
  // With no matching rows, nothing is posted and nothing is written. The result is 1, not 0, and
  // the status text stays empty.
  EXPECT_EQ(engine->UploadMedicine(), 1);
  EXPECT_TRUE(platform.requests.empty());
  EXPECT_TRUE(db.Of("exec").empty());
  EXPECT_EQ(engine->RzFieldStatusMsg(), "");
}

// The result and the status count come from data, given as a number or as numeric text. With no
// data the result is 0 and the status has an empty count. In every case the updates are still
// committed.
TEST_F(CatalogueUpload, AcceptedCountDecidesTheResultAndTheStatusText) {
  struct Case {
    const char* answer;
    int result;
    const char* status;
  } cases[] = {
      {R"({"code":0,"success":true,"data":12})", 12, "药品已上传12条！"},
      {R"({"code":0,"success":true,"data":"7"})", 7, "药品已上传7条！"},
      {R"({"code":0,"success":true,"data":0})", 0, "药品已上传0条！"},
      {R"({"code":0,"success":true,"msg":"no data"})", 0, "药品已上传条！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Cleared on each pass, so only this run's batch is compared.
    db.committed.clear();
    TwoEntries();
    platform.answer = [&](Endpoint, const std::string&) { return std::string(c.answer); };
    EXPECT_EQ(engine->UploadMedicine(), c.result);
    EXPECT_EQ(engine->RzFieldStatusMsg(), c.status);
    // Accepted: recorded whatever the count.
    EXPECT_EQ(db.committed, (std::vector<std::string>{Batch({kFirstUpdate, kSecondUpdate})}));
  }
}

// Every way an attempt can fail leaves the database as it was, and the next
// attempt sends the very same body.
TEST_F(CatalogueUpload, AFailedAttemptLeavesTheDatabaseAsItWas) {
  struct Case {
    const char* name;
    std::string answer;
    const char* failContaining;  // a queued statement that fails
    const char* logPrefix;
    const char* logged;
  } cases[] = {
      {"refused", R"({"code":-1,"msg":"not allowed"})", "", "FailLog_",
       R"(药品目录上传失败{"code":-1,"msg":"not allowed"})"},
      {"code 0 without success", R"({"code":"0","success":false,"msg":"later"})", "", "FailLog_",
       R"(药品目录上传失败{"code":"0","success":false,"msg":"later"})"},
      {"transport failure", R"({"code":-1,"msg":"Timeout was reached","_COMMON_CODE_":"-1"})", "", "FailLog_",
       "药品目录上传失败{\"code\":-1,\"msg\":\"Timeout was reached\""},
      {"malformed answer", "<html>busy</html>", "", "ErrorLog_", "parse error"},
      {"queue fails after acceptance", "", "M''2", "ErrorLog_", "scripted failure"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh home and engine for each case keep logs and state from one case out of the next.
    TempHome caseHome;
    NewEngine();
    db.calls.clear();
    db.committed.clear();
    platform.requests.clear();
    // Whole requests, as with ISOLATEREFUSED=0 (the halves: faults/held_documents).
    engine->SetIsolation({false});
    TwoEntries();
    db.failContaining = c.failContaining;
    platform.answer = [&](Endpoint, const std::string& body) {
      // An empty answer means accept, for the case where the failure comes from the database side.
      return c.answer.empty() ? ScriptedPlatform::Accept(body) : c.answer;
    };
    engine->platform().token = "T";

    // Every failure returns 0, commits nothing, and leaves the status text empty.
    EXPECT_EQ(engine->UploadMedicine(), 0);
    EXPECT_TRUE(db.committed.empty());
    for (const auto& call : db.Of("exec")) EXPECT_TRUE(call.inTransaction);
    EXPECT_EQ(engine->RzFieldStatusMsg(), "");
    EXPECT_NE(DayLog(c.logPrefix).find(c.logged), std::string::npos) << DayLog(c.logPrefix);
    // When the queue fails after acceptance, the transaction is rolled back, yet the success log
    // still records the accepted upload.
    if (*c.failContaining) {
      EXPECT_EQ(db.Kinds().back(), "rollback");
      EXPECT_NE(DayLog("SuccessLog_").find("药品目录上传成功"), std::string::npos);
    }

    // Next time round the same entries go out again and are recorded.
    db.failContaining.clear();
    platform.answer = nullptr;
    EXPECT_EQ(engine->UploadMedicine(), 2);
    ASSERT_EQ(platform.requests.size(), 2u);
    EXPECT_EQ(platform.requests[1].body, platform.requests[0].body);
    EXPECT_EQ(db.committed, (std::vector<std::string>{Batch({kFirstUpdate, kSecondUpdate})}));
  }
}

TEST_F(CatalogueUpload, MySqlRunsEachQueuedStatementOnItsOwnInOneTransaction) {
  UseKind(3);  // nfky, "mysql-odbc"
  const std::string scan = Scan();
  db.answers[scan] = MakeRows(kMedicineColumns, {{"1", "M1", "A", "", "", "", "", "1", "", "0", "", "", ""},
                                                 {"2", "M2", "B", "", "", "", "", "1", "", "0", "", "", ""},
                                                 {"3", "M\\3", "C", "", "", "", "", "1", "", "0", "", "", ""}});
  // The MySQL form: no brackets and sysdate(). A backslash in the code is doubled as well as
  // quotes, so M\3 is written as M\\3.
  auto update = [](const std::string& code, const std::string& name) {
    return std::string(" update taveloMedicine set uploadTime=sysdate() ") + kCrLf + "   , uploadFlag ='1'" + kCrLf +
           ", medicineName = '" + name + "'  where medicineCode = '" + code + "'" + kCrLf;
  };
  const std::vector<std::string> expected = {update("M1", "A"), update("M2", "B"), update("M\\\\3", "C")};

  EXPECT_EQ(engine->UploadMedicine(), 3);
  std::vector<std::string> executed;
  // Each queued statement is executed separately, all inside one transaction with a single begin
  // and commit.
  for (const auto& call : db.Of("exec")) {
    EXPECT_TRUE(call.inTransaction);
    executed.push_back(call.sql);
  }
  EXPECT_EQ(executed, expected);
  EXPECT_EQ(db.Of("begin").size(), 1u);
  EXPECT_EQ(db.Of("commit").size(), 1u);

  // The second of three fails: the first is rolled back with it.
  db.calls.clear();
  db.committed.clear();
  // The first of three updates runs, the second fails, and the third is never tried, so there are
  // two execs and a rollback.
  db.failContaining = "M2";
  EXPECT_EQ(engine->UploadMedicine(), 0);
  EXPECT_EQ(db.Of("exec").size(), 2u);
  EXPECT_EQ(db.Kinds().back(), "rollback");
  EXPECT_TRUE(db.committed.empty());
}

TEST_F(EngineTest, PushStatusIsAskedWithTheIdentityObject) {
  // The body is just the identity object. A nonzero code or text that is not JSON gives false, and
  // neither touches the database or the status text.
  EXPECT_TRUE(engine->CheckPushStatus());
  ASSERT_EQ(platform.requests.size(), 1u);
  EXPECT_EQ(platform.requests[0].endpoint, Endpoint::getPharmacyPushStatus);
  EXPECT_EQ(platform.requests[0].body, R"({"pharmacyId":"P-1"})");
  EXPECT_NE(DayLog("SuccessLog_").find("药店ERP-检测推送状态成功{\"code\":0"), std::string::npos);

  platform.answer = [](Endpoint, const std::string&) { return std::string(R"({"code":3,"msg":"off"})"); };
  EXPECT_FALSE(engine->CheckPushStatus());
  EXPECT_NE(DayLog("FailLog_").find(R"(药店ERP-检测推送状态失败{"code":3,"msg":"off"})"), std::string::npos);
  platform.answer = [](Endpoint, const std::string&) { return std::string("not json"); };
  EXPECT_FALSE(engine->CheckPushStatus());
  EXPECT_TRUE(db.calls.empty());
  EXPECT_EQ(engine->RzFieldStatusMsg(), "");
}

TEST_F(EngineTest, StockSendsQuantitiesAsTextAndAppendsHistoryRows) {
  // Stock rows come from the adapter's source query with an empty filter. Quantities are trimmed
  // but sent as text, and each row sent is recorded as a new taveloStock insert with uploadFlag 1.
  const std::string scan = StockSourceSql(erp, TTaveloStock{});
  ASSERT_FALSE(scan.empty());
  db.answers[scan] = MakeRows({"stockId", "medicineCode", "medicineName", "medicineCommonName", "specification",
                               "manufacturer", "medicineUnit", "stockQuantity", "uploadFlag", "uploadTime",
                               "uploadNote"},
                              {{"0", " M1", "A", "", "", "", "box", " 12.50 ", "0", "", ""},
                               {"0", "M2", "B", "", "", "", "box", "0", "0", "", ""}});
  EXPECT_EQ(engine->UploadStock(), 2);
  ASSERT_EQ(platform.requests.size(), 1u);
  EXPECT_EQ(platform.requests[0].endpoint, Endpoint::pushPharmacyStock);
  EXPECT_EQ(platform.requests[0].body,
            R"([{"pharmacyId":"P-1","medicineCode":"M1","stockQuantity":"12.50"},)"
            R"({"pharmacyId":"P-1","medicineCode":"M2","stockQuantity":"0"}])");
  auto insert = [](const std::string& code, const std::string& qty) {
    return std::string("  insert into [taveloStock]([medicineCode], [stockQuantity], [uploadFlag], [uploadTime], "
                       "[uploadNote]) ") +
           kCrLf + "    values('" + code + "','" + qty + "'    , 1, getdate(), '') " + kCrLf;
  };
  EXPECT_EQ(db.committed, (std::vector<std::string>{Batch({insert("M1", "12.50"), insert("M2", "0")})}));
  EXPECT_EQ(engine->RzFieldStatusMsg(), "库存已上传2条！");
}

TEST_F(EngineTest, AmountsAreFormattedWithAtMostTwoDecimals) {
  // Rounds to two decimals and drops trailing zeros, so 0.1 + 0.2 gives "0.3". -0.001 gives "0",
  // not "-0".
  const std::pair<double, const char*> cases[] = {{7.5, "7.5"},   {7, "7"},         {0, "0"},
                                                  {0.1 + 0.2, "0.3"}, {-7.5, "-7.5"}, {1234567.891, "1234567.89"},
                                                  {-0.001, "0"},  {12.345678, "12.35"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatAmount(value), text) << value;
  // ParseAmount trims and reads an empty string as 0. A comma or letters throw
  // std::invalid_argument.
  EXPECT_EQ(ParseAmount(" 4.50 "), 4.5);
  EXPECT_EQ(ParseAmount(""), 0);
  EXPECT_EQ(ParseAmount("-3"), -3);
  EXPECT_THROW(ParseAmount("12,5"), std::invalid_argument);
  EXPECT_THROW(ParseAmount("abc"), std::invalid_argument);
}

TEST_F(EngineTest, DataIsReadAsAnInteger) {
  // A number is truncated (12.9 gives 12) and numeric text is parsed. Any other type, or no data
  // at all, gives 0.
  const std::pair<const char*, int> cases[] = {{R"({"data":12})", 12},   {R"({"data":"12"})", 12},
                                               {R"({"data":12.9})", 12}, {R"({"data":"x"})", 0},
                                               {R"({"data":null})", 0},  {R"({"data":{"n":1}})", 0},
                                               {R"({})", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(DataAsInteger(ordered_json::parse(text)), value) << text;
}

TEST_F(EngineTest, ALostConnectionIsClosedAndReopenedByItsNextUser) {
  // A failure that loses the connection comes out as a DbError and the connection is closed once.
  db.failContaining = "taveloMedicine";
  db.failLosesConnection = true;
  EXPECT_THROW(engine->UploadMedicine(), db::DbError);
  EXPECT_FALSE(db.IsOpen());
  EXPECT_EQ(db.Of("close").size(), 1u);
  db.failContaining.clear();
  // The next upload reopens with the same connection string. It returns 1 because no rows are
  // canned.
  EXPECT_EQ(engine->UploadMedicine(), 1);
  EXPECT_EQ(db.Of("open").size(), 2u);
  EXPECT_EQ(db.Of("open")[1].sql, "DSN=erp");
}

}  // namespace
}  // namespace tavelo::testing
