// Odd values in the ERP's rows: each is sent and recorded in a defined way,
// never breaks a statement, and never holds its kind back for good.
#include "faults/FaultFixture.h"
#include "model/SqlText.h"

namespace tavelo::faults {
namespace {

std::string Lit(const std::string& value) { return Q(value, Dialect::MySql); }

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

class OddErpData : public FaultFixture {
 protected:
  void SetUp() override {
    SetUpDatabase();
    // An ERP whose columns are wider than the log's, and whose line totals
    // are text.
    for (const char* sql : {"alter table t_retail_order modify billNo varchar(300)",
                            "alter table t_retail_order_detail modify BatchNo varchar(300)",
                            "alter table t_retail_order_detail modify TotalAmount varchar(30)",
                            "alter table t_retail_specialtydrugs modify PurchaseMedicinesPerson varchar(300)"})
      database.Execute(sql);
    MakeEngine();
    ASSERT_EQ(Cycle(), CycleOutcome::BodyRan);  // the fixture's own documents out of the way
    // A new sale return that no sale upload may touch.
    database.Execute("insert into t_retail_order values (399, 'LS399', '2020-05-05 10:00:00', 'T', 5, 0, 5, NULL, NULL)");
    database.Execute("insert into t_retail_order_detail values (399, 1, 1, 'F', 1, 5, '5', 0, 5, 'B', NULL, NULL, 'T')");
    sim.ForgetRequests();
  }

  int SalesMarked() { return Count("select count(*) from t_retail_order where status='A' and taveloFlag=1"); }
};

struct OddSale {
  const char* name;
  std::string billNo, batchNo, patient;
  const char* unitPrice;  // SQL literals of the line
  const char* total;
  // What the platform receives: batchNumber, unitPrice, totalPrice, orderAmount.
  std::string sentBatch, sentUnitPrice, sentTotal, sentAmount;
  // What the log row holds: sourceOrderCode, batchNumber, patientName, unitPrice, totalPrice.
  std::vector<std::string> logged;
};

TEST_F(OddErpData, EachOddValueIsSentAndRecordedInADefinedWay) {
  const std::string longBatch = Repeat("批", 120);
  const OddSale cases[] = {
      {"quotes", "LS'310", "B'1", "O'Neil", "4", "'8'", "B'1", "4.0000", "8", "8",
       {"LS'310", "B'1", "O'Neil", "4.000000", "8.00"}},
      {"backslashes", "LS\\310\\", "B\\1", "C:\\x\\", "4", "'8'", "B\\1", "4.0000", "8", "8",
       {"LS\\310\\", "B\\1", "C:\\x\\", "4.000000", "8.00"}},
      {"percent and underscore", "LS%310_", "100%", "%_", "4", "'8'", "100%", "4.0000", "8", "8",
       {"LS%310_", "100%", "%_", "4.000000", "8.00"}},
      {"chinese", "销售单310", "批号一", "张三丰", "4", "'8'", "批号一", "4.0000", "8", "8",
       {"销售单310", "批号一", "张三丰", "4.000000", "8.00"}},
      // Four-byte characters: sent and recorded as they are.
      {"emoji in batch and buyer", "LS310", "B😀1", "王😀", "4", "'8'", "B😀1", "4.0000", "8", "8",
       {"LS310", "B😀1", "王😀", "4.000000", "8.00"}},
      {"emoji in the document number", "LS😀310", "B1", "", "4", "'8'", "B1", "4.0000", "8", "8",
       {"LS😀310", "B1", "", "4.000000", "8.00"}},
      // Empty amounts: sent empty, counted as 0, recorded as NULL.
      {"empty unit price", "LS310", "B1", "", "NULL", "'8'", "B1", "", "8", "8",
       {"LS310", "B1", "", "NULL", "8.00"}},
      {"empty total", "LS310", "B1", "", "4", "NULL", "B1", "4.0000", "", "0",
       {"LS310", "B1", "", "4.000000", "NULL"}},
      {"blank total", "LS310", "B1", "", "4", "'  '", "B1", "4.0000", "", "0",
       {"LS310", "B1", "", "4.000000", "NULL"}},
      // Longer than the log column: sent whole, recorded cut to the column.
      {"long batch number", "LS310", longBatch, "", "4", "'8'", longBatch, "4.0000", "8", "8",
       {"LS310", Repeat("批", 100), "", "4.000000", "8.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int markedBefore = SalesMarked();
    database.Execute("insert into t_retail_order values (310, " + Lit(c.billNo) +
                     ", '2020-05-05 10:00:00', 'A', 8, 0, 8, NULL, NULL)");
    database.Execute("insert into t_retail_order_detail values (310, 1, 1, 'F', 2, " + std::string(c.unitPrice) +
                     ", " + c.total + ", 0, 8, " + Lit(c.batchNo) + ", NULL, NULL, 'A')");
    if (!c.patient.empty())
      database.Execute("insert into t_retail_specialtydrugs values (310, " + Lit(c.patient) + ", '', '', NULL)");

    EXPECT_EQ(engine->UploadSaleOrder(), 1) << "accepted, recorded, platform count 1";
    const std::vector<std::string> bodies = Bodies("pharmacy/pushPharmacyOrder");
    ASSERT_EQ(bodies.size(), 1u);
    const ordered_json body = ordered_json::parse(bodies[0]);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0]["sourceOrderCode"], c.billNo);
    EXPECT_EQ(body[0]["items"][0]["batchNumber"], c.sentBatch);
    EXPECT_EQ(body[0]["items"][0]["unitPrice"], c.sentUnitPrice);
    EXPECT_EQ(body[0]["items"][0]["totalPrice"], c.sentTotal);
    EXPECT_EQ(body[0]["orderAmount"], c.sentAmount);

    // Exactly this document is marked, and its one line logged.
    EXPECT_EQ(One("select taveloFlag from t_retail_order where id=310"), "1");
    EXPECT_EQ(SalesMarked(), markedBefore + 1);
    EXPECT_EQ(One("select ifnull(taveloFlag,'new') from t_retail_order where id=399"), "new");
    const db::Rows logged = database.Query(
        "select sourceOrderCode, batchNumber, patientName, ifnull(unitPrice,'NULL'), ifnull(totalPrice,'NULL') "
        "from taveloSaleOrder where uploadTime is not null and itemNo=1 and medicineCode='G001' and "
        "patientMobile=''");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged.row(0), c.logged);

    // Nothing is left over for the next cycle.
    sim.ForgetRequests();
    EXPECT_EQ(engine->UploadSaleOrder(), 1);
    EXPECT_TRUE(Bodies("pharmacy/pushPharmacyOrder").empty());

    database.Execute("delete from taveloSaleOrder where patientMobile=''");
    database.Execute("delete from t_retail_specialtydrugs where retailorderid=310");
    database.Execute("delete from t_retail_order_detail where retailOrderId=310");
    database.Execute("delete from t_retail_order where id=310");
  }
}

// A line total that is not a number: that sale is left out (not sent, not
// marked, an error logged) every cycle until the ERP row is corrected; the
// other sales of the cycle go as usual.
TEST_F(OddErpData, ATotalThatIsNotANumberLeavesOnlyThatSaleOut) {
  database.Execute("insert into t_retail_order values (310, 'LS310', '2020-05-05 10:00:00', 'A', 8, 0, 8, NULL, NULL)");
  database.Execute("insert into t_retail_order_detail values (310, 1, 1, 'F', 2, 4, '8元', 0, 8, 'B1', NULL, NULL, 'A')");
  database.Execute("insert into t_retail_order values (311, 'LS311', '2020-05-05 11:00:00', 'A', 4, 0, 4, NULL, NULL)");
  database.Execute("insert into t_retail_order_detail values (311, 1, 1, 'F', 1, 4, 4, 0, 4, 'B1', NULL, NULL, 'A')");
  EXPECT_EQ(engine->UploadSaleOrder(), 1);
  const auto bodies = Bodies("pharmacy/pushPharmacyOrder");
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0].find("LS310"), std::string::npos);
  EXPECT_NE(bodies[0].find("LS311"), std::string::npos);
  EXPECT_EQ(One("select taveloFlag from t_retail_order where id=311"), "1");
  for (int cycle = 0; cycle < 2; ++cycle) {
    EXPECT_EQ(One("select ifnull(taveloFlag,'new') from t_retail_order where id=310"), "new");
    EXPECT_EQ(Count("select count(*) from taveloSaleOrder where sourceOrderCode='LS310'"), 0);
    sim.ForgetRequests();
    EXPECT_EQ(engine->UploadSaleOrder(), 1);  // nothing else to send
    EXPECT_TRUE(Bodies("pharmacy/pushPharmacyOrder").empty());
  }
  // Corrected in the ERP, it goes with the next upload.
  database.Execute("update t_retail_order_detail set TotalAmount='8' where retailOrderId=310");
  EXPECT_EQ(engine->UploadSaleOrder(), 1);
  EXPECT_EQ(One("select taveloFlag from t_retail_order where id=310"), "1");
  EXPECT_EQ(Count("select count(*) from taveloSaleOrder where sourceOrderCode='LS310'"), 1);
}

// A medicine whose stock the ERP cannot sum: sent empty, recorded as NULL,
// and the stock of the others recorded with it.
TEST_F(OddErpData, AnEmptyStockQuantityIsRecordedAsNull) {
  database.Execute("update t_warehouse_inventory set standardUnitCount=NULL where goodsId=1");
  EXPECT_EQ(engine->UploadStock(), 2);
  const ordered_json body = ordered_json::parse(Bodies("pharmacy/pushPharmacyStock").at(0));
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[0]["medicineCode"], "G001");
  EXPECT_EQ(body[0]["stockQuantity"], "");
  const db::Rows rows = database.Query(
      "select medicineCode, ifnull(stockQuantity,'NULL') from taveloStock where stockId > "
      "(select max(stockId) - 2 from taveloStock) order by stockId");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.row(0), (std::vector<std::string>{"G001", "NULL"}));
  EXPECT_EQ(rows.row(1).at(0), "G002");
  EXPECT_NE(rows.row(1).at(1), "NULL");
}

// Catalogue texts from the ERP that the log's columns cannot hold: the entry
// is allowed with the texts fitted, and uploaded with what was stored.
TEST_F(OddErpData, CatalogueTextsAreFittedToTheirColumns) {
  TTaveloMedicine m;
  m.medicineCode = "G003";
  m.allowFlag = "1";
  m.medicineName = "维C😀泡腾片";
  m.medicineCommonName = Repeat("维生素", 80);  // 240 characters
  m.manufacturer = "O'Brien \\ 50%";
  TTaveloErp e = erp;
  e.prepareStep = "201";
  database.Execute(MedicineAllowSql(e, m));
  const db::Rows stored = database.Query(
      "select medicineName, medicineCommonName, manufacturer from taveloMedicine where medicineCode='G003'");
  ASSERT_EQ(stored.size(), 1u);
  const std::vector<std::string> fitted = {"维C😀泡腾片", Repeat("维生素", 66) + "维生", "O'Brien \\ 50%"};
  EXPECT_EQ(stored.row(0), fitted);

  EXPECT_EQ(engine->UploadMedicine(), 1);
  const ordered_json body = ordered_json::parse(Bodies("pharmacy/pushPharmacyMedicine").at(0));
  ASSERT_EQ(body.size(), 1u);
  EXPECT_EQ(body[0]["medicineName"], fitted[0]);
  EXPECT_EQ(body[0]["medicineCommonName"], fitted[1]);
  EXPECT_EQ(Count("select count(*) from taveloMedicine where medicineCode='G003' and uploadFlag=1"), 1);
}

}  // namespace
}  // namespace tavelo::faults
