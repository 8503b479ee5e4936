// Document uploads in pharmacy mode on the SQL Server path: the scan, the
// body of order objects, the immediate -1 marks, and the one batch of marks
// and log rows applied after acceptance.
#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "store/UnitTaveloPlatform.h"

namespace tavelo::testing {
namespace {

using nlohmann::ordered_json;

// Tests the engine's document uploads against a scripted database and platform. Each test seeds
// query answers keyed by the exact SQL the engine should build, runs an Upload call, and then
// checks three things: the posted JSON body, the order of recorded database calls, and the
// committed statements. Expected SQL is rebuilt with the same builders (mark, log insert, Batch),
// so any change to a builder's text must keep the engine and these expectations in step. The
// header vectors name the columns MakeRows attaches to each header row, so their order must match
// the row literals.
const std::vector<std::string> kStockInHeader = {"stockInId",    "sourceOrderCode", "orderTime",
                                                 "orderAmount", "couponAmount",    "payAmount"};
// Twelve columns against the stock header's six; the kind test uses that size to tell a sale
// header from a stock header.
const std::vector<std::string> kSaleHeader = {"saleOrderId",  "sourceOrderCode", "pharmacyCode", "pharmacyName",
                                              "orderTime",    "orderAmount",     "couponAmount", "payAmount",
                                              "patientMobile", "patientName",    "patientSex",   "patientAge"};

// The documents and their item rows are members so a test can alter a row and reseed before
// running the upload.
class DocumentUpload : public EngineTest {
 protected:
  // The document record as the header row gives it.
  static TTaveloStockIn StockInDoc(const std::string& id, const std::string& code) {
    TTaveloStockIn d;
    d.stockInId = id;
    d.sourceOrderCode = code;
    // These fields must mirror the header rows in ThreeReceipts, because the item and mark
    // statements built from this record are compared as text with the ones the engine builds from
    // what it read.
    d.orderTime = "2020-05-01 10:00:00";
    d.orderAmount = d.couponAmount = d.payAmount = "0";
    return d;
  }
  // The record of one logged line.
  static TTaveloStockIn Line(TTaveloStockIn d, const std::vector<std::string>& row, const std::string& amount) {
    d.orderAmount = amount;
    d.itemNo = row[0];
    d.medicineCode = row[1];
    d.medicineName = row[2];
    d.medicineCommonName = row[3];
    d.specification = row[4];
    d.manufacturer = row[5];
    d.medicineUnit = row[6];
    d.quantity = row[7];
    d.unitName = row[8];
    d.unitPrice = row[9];
    d.totalPrice = row[10];
    d.batchNumber = row[11];
    d.productionDate = row[12];
    d.expiringDate = row[13];
    d.uploadFlag = "1";
    return d;
  }
  // Builds the expected mark statement with the given flag: "-1" for a retired document, "1" for
  // an accepted one.
  static std::string Mark(TTaveloErp erp, TTaveloStockIn d, const std::string& flag) {
    d.uploadFlag = flag;
    return StockInMarkSourceSql(erp, d);
  }

  // Three new receipts: A1 (trailing blanks, 2 lines), A0 (no allowed line), A2 (3 lines).
  void ThreeReceipts() {
    // The scan's key is the filter with only uploadFlag "0". A1's code keeps its two trailing
    // blanks, and the header amounts 9, 1 and 3 are never sent.
    db.answers[StockInHeaderSourceSql(erp, Filter())] =
        MakeRows(kStockInHeader, {{"1", "A1  ", "2020-05-01 10:00:00", "9", "0", "9"},
                                  {"0", "A0", "2020-05-01 10:00:00", "1", "0", "1"},
                                  {"2", "A2", "2020-05-01 10:00:00", "3", "0", "3"}});
    db.answers[StockInItemSourceSql(erp, a1)] = MakeRows(kItemColumns, {a1Rows[0], a1Rows[1]});
    db.answers[StockInItemSourceSql(erp, a2)] = MakeRows(kItemColumns, {a2Rows[0], a2Rows[1], a2Rows[2]});
    // An empty item set is what makes A0 a document with no allowed line, so it is retired with -1
    // instead of sent.
    db.answers[StockInItemSourceSql(erp, a0)] = MakeRows(kItemColumns, {});
  }
  // The filter sets only uploadFlag, so the header query asks for new documents and nothing else.
  static TTaveloStockIn Filter() {
    TTaveloStockIn f;
    f.uploadFlag = "0";
    return f;
  }

  TTaveloStockIn a1 = StockInDoc("1", "A1  ");
  TTaveloStockIn a0 = StockInDoc("0", "A0");
  TTaveloStockIn a2 = StockInDoc("2", "A2");
  // The second total carries blanks, which the body and the logged line both trim to "4.5"; A1
  // sums to 3 + 4.5 = 7.5.
  std::vector<std::vector<std::string>> a1Rows = {ItemRow("1", "M1", "1", "3", "3"),
                                                  ItemRow("2", "M2", "3", "1.5", " 4.5 ")};
  // A2 sums to 1 + 2 + 0.25 = 3.25.
  std::vector<std::vector<std::string>> a2Rows = {ItemRow("1", "M1", "1", "1", "1"), ItemRow("2", "M2", "1", "2", "2"),
                                                  ItemRow("3", "M3", "1", "0.25", "0.25")};
};

TEST_F(DocumentUpload, StockInSendsOrdersAndRecordsMarksAndLinesInOneBatch) {
  ThreeReceipts();
  // Records the post as a call with the transaction state at that moment, so Kinds shows the post
  // falling before "begin", outside the transaction.
  platform.answer = [&](Endpoint, const std::string& body) {
    db.calls.push_back({"post", "", db.InTransaction()});
    return ScriptedPlatform::Accept(body);
  };
  // A1 and A2 are accepted; the retired A0 adds nothing to this count.
  EXPECT_EQ(engine->UploadStockIn(), 2);

  // Both documents travel in one request as a JSON array.
  ASSERT_EQ(platform.requests.size(), 1u);
  EXPECT_EQ(platform.requests[0].endpoint, Endpoint::pushPharmacyStockin);
  const ordered_json body = ordered_json::parse(platform.requests[0].body);
  ASSERT_TRUE(body.is_array());
  ASSERT_EQ(body.size(), 2u);
  // A pharmacy-mode item carries only these members; "unit" comes from the unit-name column, and
  // names, maker and specification are left out.
  const ordered_json firstLine = ordered_json::parse(
      R"({"medicineCode":"M1","quantity":"1","unit":"box","unitPrice":"3","totalPrice":"3","batchNumber":"B1",)"
      R"("productionDate":"2020-01-01 00:00:00","expiringDate":""})");
  EXPECT_EQ(body[0]["items"][0], firstLine);
  EXPECT_EQ(body[0]["items"][1]["totalPrice"], "4.5");
  // Members in the order they are set; the key trimmed in the body only.
  std::vector<std::string> keys;
  // items() on ordered_json yields insertion order, so orderAmount, which is summed from the
  // lines, is set after items.
  for (const auto& [key, value] : body[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"pharmacyId", "sourceOrderCode", "orderTime", "items", "orderAmount"}));
  EXPECT_EQ(body[0]["pharmacyId"], "P-1");
  EXPECT_EQ(body[0]["sourceOrderCode"], "A1");
  // 3 + 4.5 = 7.5, recomputed from the lines rather than the header's 9.
  EXPECT_EQ(body[0]["orderAmount"], "7.5");
  EXPECT_EQ(body[1]["sourceOrderCode"], "A2");
  EXPECT_EQ(body[1]["items"].size(), 3u);
  // 1 + 2 + 0.25 = 3.25.
  EXPECT_EQ(body[1]["orderAmount"], "3.25");

  // The empty receipt is retired at once, outside the transaction, before the
  // post. (Headers, held documents, then each receipt's lines.)
  EXPECT_EQ(db.Kinds(), (std::vector<std::string>{"open", "query", "query", "query", "query", "exec", "query", "post",
                                                  "begin", "exec", "commit"}));
  // The first exec is A0's -1 mark on its own.
  EXPECT_EQ(db.Of("exec")[0].sql, Mark(erp, a0, "-1"));
  EXPECT_FALSE(db.Of("exec")[0].inTransaction);

  // Each document's mark once, ahead of its lines: a repeated mark would
  // find the document no longer new and change nothing.
  const std::string batch = Batch({Mark(erp, a1, "1"), StockInLogInsertSql(erp, Line(a1, {"1", "M1", "Name M1", "Common M1", "10mg", "Maker", "box", "1", "box", "3", "3", "B1", "2020-01-01 00:00:00", ""}, "7.5")),
                                   StockInLogInsertSql(erp, Line(a1, {"2", "M2", "Name M2", "Common M2", "10mg", "Maker", "box", "3", "box", "1.5", "4.5", "B2", "2020-01-01 00:00:00", ""}, "7.5")),
                                   Mark(erp, a2, "1"),
                                   StockInLogInsertSql(erp, Line(a2, a2Rows[0], "3.25")),
                                   StockInLogInsertSql(erp, Line(a2, a2Rows[1], "3.25")),
                                   StockInLogInsertSql(erp, Line(a2, a2Rows[2], "3.25"))});
  // The marks and lines of all accepted documents go as one statement text inside the transaction.
  EXPECT_EQ(db.Of("exec")[1].sql, batch);
  EXPECT_TRUE(db.Of("exec")[1].inTransaction);
  // The mark uses the key as read, blanks included.
  EXPECT_NE(batch.find("'A1  '"), std::string::npos);
  // The status text counts the two accepted documents.
  EXPECT_EQ(engine->RzFieldStatusMsg(), "入库已上传2条！");
  // The success day log holds the label followed by the platform's response body.
  EXPECT_NE(DayLog("SuccessLog_").find("入库上传成功{\"code\":0"), std::string::npos);
}

TEST_F(DocumentUpload, ARefusedUploadRecordsNothingAndTheSameDocumentsGoAgain) {
  // Whole requests, as with ISOLATEREFUSED=0 (the halves: faults/held_documents).
  engine->SetIsolation({false});
  ThreeReceipts();
  // A response with code 1 is a refusal.
  platform.answer = [](Endpoint, const std::string&) { return std::string(R"({"code":1,"msg":"busy"})"); };
  EXPECT_EQ(engine->UploadStockIn(), 0);
  // Neither A1 nor A2 gets a mark or a log row, so both stay new for the next run.
  EXPECT_EQ(db.committed, (std::vector<std::string>{Mark(erp, a0, "-1")}));  // only the retired one
  EXPECT_NE(DayLog("FailLog_").find(R"(入库上传失败{"code":1,"msg":"busy"})"), std::string::npos);
  // A refused run leaves the status text empty.
  EXPECT_EQ(engine->RzFieldStatusMsg(), "");

  platform.answer = nullptr;
  EXPECT_EQ(engine->UploadStockIn(), 2);
  ASSERT_EQ(platform.requests.size(), 2u);
  // Because nothing was marked, the second scan sends the identical body.
  EXPECT_EQ(platform.requests[1].body, platform.requests[0].body);
}

TEST_F(DocumentUpload, DocumentsWithoutAllowedLinesAreRetiredAndNothingIsPosted) {
  // Only A0 is seeded and it has no item answer, so it has no allowed line.
  db.answers[StockInHeaderSourceSql(erp, Filter())] =
      MakeRows(kStockInHeader, {{"0", "A0", "2020-05-01 10:00:00", "1", "0", "1"}});
  EXPECT_EQ(engine->UploadStockIn(), 1);
  EXPECT_TRUE(platform.requests.empty());
  EXPECT_EQ(db.committed, (std::vector<std::string>{Mark(erp, a0, "-1")}));
  // With nothing to record after a post, no transaction is ever opened.
  EXPECT_TRUE(db.Of("begin").empty());
}

// A total that is not a number leaves only its own document out: it is
// neither sent nor marked, so it stays new; the others go as usual.
TEST_F(DocumentUpload, ATotalThatIsNotANumberLeavesOnlyItsDocumentOut) {
  ThreeReceipts();
  // Column 10 is the line total, per Line's mapping.
  a2Rows[1][10] = "n/a";
  // The rows must be reseeded because ThreeReceipts built the answer from the earlier copy.
  db.answers[StockInItemSourceSql(erp, a2)] = MakeRows(kItemColumns, {a2Rows[0], a2Rows[1], a2Rows[2]});
  EXPECT_EQ(engine->UploadStockIn(), 1);
  ASSERT_EQ(platform.requests.size(), 1u);
  const ordered_json body = ordered_json::parse(platform.requests[0].body);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0]["sourceOrderCode"], "A1");
  // No committed statement mentions A2, neither a mark nor a line.
  for (const auto& statement : db.committed) EXPECT_EQ(statement.find("A2"), std::string::npos) << statement;
  EXPECT_EQ(db.committed.front(), Mark(erp, a0, "-1"));
}

TEST_F(DocumentUpload, OrderAmountIsTheSumOfTheLineTotals) {
  // The cases cover these outputs: no trailing ".0" ("7"), a zero sum ("0"), negatives ("-7.5"),
  // and 0.1 + 0.2 giving "0.3" without floating-point noise.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"3", "4.5"}, "7.5"}, {{"3", "4"}, "7"}, {{"0"}, "0"}, {{"-3", "-4.5"}, "-7.5"}, {{"0.1", "0.2"}, "0.3"}};
  for (const auto& [totals, amount] : cases) {
    SCOPED_TRACE(amount);
    platform.requests.clear();
    // Answers are cleared so each case sees only its own header and items.
    db.answers.clear();
    db.answers[StockInHeaderSourceSql(erp, Filter())] =
        MakeRows(kStockInHeader, {{"1", "A1  ", "2020-05-01 10:00:00", "9", "0", "9"}});
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < totals.size(); ++i)
      rows.push_back(ItemRow(std::to_string(i + 1), "M1", "1", totals[i], totals[i]));
    db.answers[StockInItemSourceSql(erp, a1)] = MakeRows(kItemColumns, rows);
    // The return value is not checked; only the summed orderAmount in the body is.
    engine->UploadStockIn();
    ASSERT_EQ(platform.requests.size(), 1u);
    EXPECT_EQ(ordered_json::parse(platform.requests[0].body)[0]["orderAmount"], amount);
  }
}

// The four kinds differ in endpoint, texts and the header fields they carry.
TEST_F(DocumentUpload, EachKindUsesItsEndpointLabelsAndCountText) {
  // header is the exact header query text; columns gives the row shape.
  struct Case {
    const char* name;
    std::function<int(PushEngine&)> upload;
    std::string header;
    std::vector<std::string> columns;
    Endpoint endpoint;
    const char* success;
    const char* count;
  };
  TTaveloStockOut so;
  so.uploadFlag = "0";
  TTaveloSaleOrder s;
  s.uploadFlag = "0";
  TTaveloSaleOrderReturned r;
  r.uploadFlag = "0";
  // The stock-out header is the stock-in one with stockOutId first.
  std::vector<std::string> outColumns = kStockInHeader;
  outColumns[0] = "stockOutId";
  std::vector<std::string> returnColumns = kSaleHeader;
  returnColumns[0] = "saleOrderReturnedId";
  // Stock-out posts to pushPharmacyReturned; stock-in is covered by the tests above.
  const Case cases[] = {
      {"stock-out", [](PushEngine& e) { return e.UploadStockOut(); }, StockOutHeaderSourceSql(erp, so), outColumns,
       Endpoint::pushPharmacyReturned, "库存退货上传成功", "退货已上传1条！"},
      {"sale", [](PushEngine& e) { return e.UploadSaleOrder(); }, SaleOrderHeaderSourceSql(erp, s), kSaleHeader,
       Endpoint::pushPharmacyOrder, "销售上传成功", "销售已上传1条！"},
      {"sale return", [](PushEngine& e) { return e.UploadSaleOrderReturned(); },
       SaleOrderReturnedHeaderSourceSql(erp, r), returnColumns, Endpoint::pushPharmacyOrderReturned,
       "销售退货上传成功", "销售退货已上传1条！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.requests.clear();
    std::vector<std::string> header(c.columns.size(), "");
    header[0] = "7";
    header[1] = "S7";
    // orderTime sits at index 2 in the six-column stock headers and at index 4 in the
    // twelve-column sale headers.
    header[c.columns.size() == 6 ? 2 : 4] = "2020-06-01 09:00:00";
    // Pharmacy code, patient name and mobile are filled only so the body can be checked for their
    // absence.
    if (c.columns.size() > 6) {
      header[2] = "PH1";
      header[9] = "Li Lei";
      header[8] = "13800000000";
    }
    // Items are matched by content, not exact SQL: any select naming 'S7' that is not an update
    // gets one line totalling 3.
    db.answerFn = [&](const std::string& sql) {
      if (sql == c.header) return MakeRows(c.columns, {header});
      if (sql.find("'S7'") != std::string::npos && sql.find("select") != std::string::npos &&
          sql.find("update") == std::string::npos)
        return MakeRows(kItemColumns, {ItemRow("1", "M1", "2", "1.5", "3")});
      return db::Rows{};
    };
    EXPECT_EQ(c.upload(*engine), 1);
    ASSERT_EQ(platform.requests.size(), 1u);
    EXPECT_EQ(platform.requests[0].endpoint, c.endpoint);
    const std::string& body = platform.requests[0].body;
    // No patient or customer data in pharmacy-mode bodies.
    EXPECT_EQ(body.find("13800000000"), std::string::npos);
    EXPECT_EQ(body.find("Li Lei"), std::string::npos);
    EXPECT_EQ(body.find("PH1"), std::string::npos);
    // The single line's total of 3 becomes orderAmount.
    EXPECT_EQ(ordered_json::parse(body)[0]["orderAmount"], "3");
    EXPECT_EQ(engine->RzFieldStatusMsg(), c.count);
    EXPECT_NE(DayLog("SuccessLog_").find(c.success), std::string::npos);
  }
  // Reset because the lambda holds references to this loop's locals.
  db.answerFn = nullptr;
}

TEST_F(DocumentUpload, SaleLinesAreLoggedWithFlagOneAndTheHeaderFields) {
  TTaveloSaleOrder filter;
  filter.uploadFlag = "0";
  db.answers[SaleOrderHeaderSourceSql(erp, filter)] =
      MakeRows(kSaleHeader, {{"5", "S5", "", "", "2020-06-01 09:00:00", "3", "0", "3", "139", "Han Meimei", "2", "30"}});
  // The item query key must match the engine's record field for field, including SaleOrderFlag "1"
  // and the "0" amounts.
  TTaveloSaleOrder doc;
  doc.saleOrderId = "5";
  doc.sourceOrderCode = "S5";
  doc.orderTime = "2020-06-01 09:00:00";
  doc.orderAmount = doc.couponAmount = doc.payAmount = "0";
  doc.SaleOrderFlag = "1";
  doc.patientMobile = "139";
  doc.patientName = "Han Meimei";
  doc.patientSex = "2";
  doc.patientAge = "30";
  const auto row = ItemRow("1", "M1", "2", "1.5", "3");
  db.answers[SaleOrderItemSourceSql(erp, doc)] = MakeRows(kItemColumns, {row});

  EXPECT_EQ(engine->UploadSaleOrder(), 1);
  // The logged sale line keeps the header's patient fields although the body omits them;
  // orderAmount is the summed 3.
  TTaveloSaleOrder line = doc;
  line.orderAmount = "3";
  line.itemNo = "1";
  line.medicineCode = "M1";
  line.medicineName = "Name M1";
  line.medicineCommonName = "Common M1";
  line.specification = "10mg";
  line.manufacturer = "Maker";
  line.medicineUnit = "box";
  line.quantity = "2";
  line.unitName = "box";
  line.unitPrice = "1.5";
  line.totalPrice = "3";
  line.batchNumber = "B1";
  line.productionDate = "2020-01-01 00:00:00";
  line.uploadFlag = "1";
  TTaveloSaleOrder mark = doc;
  mark.uploadFlag = "1";
  // One batch is committed: the mark first, then the line.
  EXPECT_EQ(db.committed,
            (std::vector<std::string>{Batch({SaleOrderMarkSourceSql(erp, mark), SaleOrderLogInsertSql(erp, line)})}));
}

}  // namespace
}  // namespace tavelo::testing
