// What people type into the ERP (rare characters, emoji, quotes, line
// breaks, markup, names at a column's limit) reaches the platform and the log
// store exactly as the ERP holds it, on a utf8mb4 database, a utf8 one and a
// latin1-default one whose ERP tables are utf8mb4.
#include "engine/Allow.h"
#include "engine/Review.h"
#include "faults/FaultFixture.h"
#include "model/SqlText.h"
#include "store/LogStoreUpgrade.h"

namespace tavelo::faults {
namespace {

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// Bytes from the server's hex(), so that the expectation does not pass
// through the ODBC text path under test.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The first n characters (code points) of a UTF-8 text.
std::string Cut(const std::string& text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

struct DatabaseKind {
  const char* name;
  const char* defaultCharset;
  bool erpTablesUtf8mb4;  // converted after creation
};

const DatabaseKind kKinds[] = {
    {"utf8mb4", "utf8mb4", false},
    {"utf8", "utf8mb3", false},
    {"latin1_default", "latin1", true},
};

struct Hostile {
  const char* name;
  std::string text;
};

// Leading and trailing blanks are trimmed by the uploads, as specified; the
// texts keep theirs inside.
const std::vector<Hostile>& TypedTexts() {
  static const std::vector<Hostile> texts = {
      {"emoji", "维生素😀片"},
      {"extension B", "𠮷野家颗粒"},
      {"GB18030 only", "䶮龘〇顆粒"},
      {"quotes", "O'Brien \"双\" ‘单’"},
      {"backslashes", "C:\\药\\ \\' \\\\"},
      {"tab and line breaks", "第一行\t制表\r\n第二行\n第三行"},
      {"right-to-left mark", "abc\u200Fשלום\u200E片"},
      {"markup", "<b>&amp;</b><script>alert(1)</script>"},
      {"100 characters", Repeat("药", 99) + "😀"},
      {"at the log column's limit", Repeat("名", 199) + "𠮷"},
  };
  return texts;
}

class HostileTexts : public FaultFixture, public ::testing::WithParamInterface<DatabaseKind> {
 protected:
  void SetUp() override {
    const DatabaseKind kind = GetParam();
    SetUpDatabase("", "", kind.defaultCharset, [&] {
      if (kind.erpTablesUtf8mb4)
        for (const auto& table : Column("show tables"))
          database.Execute("alter table `" + table + "` convert to character set utf8mb4");
      // Room in the ERP for texts longer than the log's columns.
      for (const char* sql : {"alter table t_bas_goods modify GoodsName varchar(300), modify commonname varchar(300), "
                              "modify specification varchar(300)",
                              "alter table t_retail_order modify billNo varchar(300)",
                              "alter table t_retail_order_detail modify BatchNo varchar(300)",
                              "alter table t_retail_specialtydrugs modify PurchaseMedicinesPerson varchar(300)"})
        database.Execute(sql);
    });
    MakeEngine();
    ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();  // the fixture's own documents out
    sim.ForgetRequests();
  }

  // What a column holds, as bytes.
  std::string Held(const std::string& table, const std::string& column, const std::string& where) {
    return FromHex(One("select hex(" + column + ") from " + table + " where " + where));
  }
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    const db::Rows rows = database.Query(sql);
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.row(i).at(0));
    return out;
  }
  bool TryExecute(const std::string& sql) {
    try {
      database.Execute(sql);
      return true;
    } catch (const db::DbError&) {
      return false;
    }
  }
};

TEST_P(HostileTexts, ArriveAndAreRecordedAsTheErpHoldsThem) {
  int id = 500, checked = 0;
  for (const auto& h : TypedTexts()) {
    SCOPED_TRACE(h.name);
    ++id;
    const std::string code = "H" + std::to_string(id);
    const std::string lit = Q(h.text, Dialect::MySql);
    const std::string ids = std::to_string(id);
    if (!TryExecute("insert into t_bas_goods values (" + ids + ", '" + code + "', " + lit + ", " + lit + ", " + lit +
                    ", 1, 'U01', 1)")) {
      // A character set that cannot hold the text: the ERP does not have it.
      EXPECT_STREQ(GetParam().name, "utf8") << "only the utf8 database refuses four-byte characters";
      continue;
    }
    ASSERT_TRUE(TryExecute("insert into t_retail_order values (" + ids + ", " + lit +
                           ", '2020-05-05 10:00:00', 'A', 8, 0, 8, NULL, NULL)"));
    ASSERT_TRUE(TryExecute("insert into t_retail_order_detail values (" + ids + ", 1, " + ids + ", 'F', 2, 4, 8, 0, 8, " +
                           lit + ", NULL, NULL, 'A')"));
    ASSERT_TRUE(TryExecute("insert into t_retail_specialtydrugs values (" + ids + ", " + lit + ", '', '', NULL)"));
    const std::string held = Held("t_bas_goods", "GoodsName", "id=" + ids);
    ASSERT_EQ(held, h.text) << "the ERP holds the text";
    ASSERT_EQ(Held("t_retail_order", "billNo", "id=" + ids), held);

    // Allowed from the ERP's own row, as the catalogue tab and `allow` do.
    TTaveloMedicine filter;
    filter.medicineCode = code;
    const auto source = MedicineSourceRows(database, erp, filter);
    ASSERT_EQ(source.size(), 1u);
    EXPECT_EQ(source[0].medicineName, held) << "read from the ERP";
    ASSERT_EQ(SetMedicineAllowed(database, erp, source[0], true).outcome, AllowOutcome::Allowed);

    // A log column keeps the text whole up to its length in characters (200
    // for names, 100 for codes, specifications, buyers and batches) and is
    // never cut inside a character; the ERP's texts here go up to 300.
    EXPECT_EQ(Held("taveloMedicine", "medicineName", "medicineCode='" + code + "'"), Cut(held, 200));
    EXPECT_EQ(Held("taveloMedicine", "specification", "medicineCode='" + code + "'"), Cut(held, 100));

    EXPECT_EQ(engine->UploadMedicine(), 1);
    EXPECT_EQ(engine->UploadSaleOrder(), 1);
    // The catalogue goes as the log holds it; a sale straight from the ERP.
    const ordered_json catalogue = ordered_json::parse(Bodies("pharmacy/pushPharmacyMedicine").at(0));
    ASSERT_EQ(catalogue.size(), 1u);
    EXPECT_EQ(catalogue[0]["medicineName"], Cut(held, 200));
    EXPECT_EQ(catalogue[0]["medicineCommonName"], Cut(held, 200));
    EXPECT_EQ(catalogue[0]["specification"], Cut(held, 100));
    const ordered_json sales = ordered_json::parse(Bodies("pharmacy/pushPharmacyOrder").at(0));
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_EQ(sales[0]["sourceOrderCode"], held);
    EXPECT_EQ(sales[0]["items"][0]["batchNumber"], held);

    // Recorded byte for byte (the buyer and the goods name are recorded,
    // not sent), and marked.
    const std::string document = Cut(held, 100);
    const std::string line = "sourceOrderCode=" + Q(document, Dialect::MySql);
    for (const auto& [column, size] : {std::pair{"patientName", 100}, {"batchNumber", 100}, {"medicineName", 200}})
      EXPECT_EQ(Held("taveloSaleOrder", column, line), Cut(held, size)) << column;
    EXPECT_EQ(One("select taveloFlag from t_retail_order where id=" + ids), "1");

    // The review searches (the grids and `list`) show it as it is.
    ReviewFilter byCode;
    byCode.code = code;
    const ReviewResult review = RunReview(database, erp, ReviewTab::Catalogue, byCode);
    ASSERT_EQ(review.rows.size(), 1u);
    EXPECT_EQ(review.rows.Get(0, "medicineName"), Cut(held, 200));
    ReviewFilter byDocument;
    byDocument.document = document;
    byDocument.date = "2000-01-01";
    const ReviewResult sale = RunReview(database, erp, ReviewTab::Sales, byDocument);
    ASSERT_EQ(sale.rows.size(), 1u);
    EXPECT_EQ(sale.rows.Get(0, "patientName"), Cut(held, 100));
    sim.ForgetRequests();
    ++checked;
  }
  // The six without characters beyond the BMP go through on every database.
  EXPECT_GE(checked, 6);
}

void PrintTo(const DatabaseKind& kind, std::ostream* out) { *out << kind.name; }

INSTANTIATE_TEST_SUITE_P(Databases, HostileTexts, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// A log store that an earlier version made on a latin1-default database
// (tables without a character set of their own) is converted at start-up,
// keeping what it held; then it takes Chinese and emoji.
class Latin1LogStore : public HostileTexts {};

TEST_P(Latin1LogStore, IsConvertedAtStartUpLosingNothing) {
  // What latin1 could not hold was never there: such a store's settings in
  // plain letters, the rest empty.
  database.Execute("update taveloConfig set configValue = 'Demo Pharmacy' where configKey = 'pharmacyName'");
  for (const std::string& table : LogTableNames()) {
    if (table != "taveloConfig") database.Execute("delete from " + table);
    database.Execute("alter table " + table + " convert to character set latin1");
  }
  database.Execute("insert into taveloConfig (configKey, configValue) values ('note', 'Café crème')");
  ASSERT_EQ(Column("select distinct character_set_name from information_schema.columns where table_schema = "
                   "database() and table_name = 'taveloConfig' and character_set_name is not null"),
            std::vector<std::string>{"latin1"});

  MakeEngine();  // the start-up upgrades the store
  EXPECT_EQ(Column("select distinct character_set_name from information_schema.columns where table_schema = "
                   "database() and table_name like 'tavelo%' and column_name <> 'medicineCode' and "
                   "character_set_name is not null"),
            std::vector<std::string>{"utf8mb4"});
  EXPECT_EQ(One("select collation_name from information_schema.columns where table_schema = database() and "
                "table_name = 'taveloSaleOrder' and column_name = 'medicineCode'"),
            One("select collation_name from information_schema.columns where table_schema = database() and "
                "table_name = 't_bas_goods' and column_name = 'goodscode'"));
  EXPECT_EQ(Held("taveloConfig", "configValue", "configKey='note'"), "Café crème");
  SaveConfigValue(database, erp, "pharmacyName", "𠮷野家大药房😀");
  EXPECT_EQ(Held("taveloConfig", "configValue", "configKey='pharmacyName'"), "𠮷野家大药房😀");
}

INSTANTIATE_TEST_SUITE_P(Latin1, Latin1LogStore, ::testing::Values(kKinds[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// A gbk goods code: the log tables' texts are utf8mb4, their medicineCode
// gbk like the goods code, and the join with the goods uses the index.
class GbkGoodsCode : public FaultFixture {};

TEST_F(GbkGoodsCode, TheJoinCodeFollowsItAndTheIndexServesTheJoin) {
  SetUpDatabase("", "", "utf8mb4", [&] {
    database.Execute("alter table t_bas_goods modify goodscode varchar(50) character set gbk collate gbk_chinese_ci");
  });
  const db::Rows columns = database.Query(
      "select table_name, column_name, character_set_name, collation_name from information_schema.columns where "
      "table_schema = database() and table_name like 'tavelo%' and character_set_name is not null");
  int codes = 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const auto& row = columns.row(i);
    SCOPED_TRACE(row.at(0) + "." + row.at(1));
    if (row.at(1) == "medicineCode") {
      ++codes;
      EXPECT_EQ(row.at(3), "gbk_chinese_ci");
    } else {
      EXPECT_EQ(row.at(2), "utf8mb4");
    }
  }
  EXPECT_EQ(codes, 6);  // the catalogue, stock and four document logs
  // Many entries, so that the server would rather scan than look up one by
  // one if the index could not serve.
  database.Execute("insert into taveloMedicine (medicineCode, medicineName, allowFlag) select concat('X', seq), "
                   "'名', 1 from seq_1_to_2000");
  database.Execute("analyze table taveloMedicine");
  const db::Rows plan = database.Query(
      "explain select g.goodscode, m.medicineName from t_bas_goods g inner join taveloMedicine m on "
      "m.medicineCode = g.goodscode where g.id = 1");
  bool served = false;
  for (std::size_t i = 0; i < plan.size(); ++i)
    if (plan.Get(i, "table") == "m") served = plan.Get(i, "key") == kMedicineCodeIndex;
  EXPECT_TRUE(served) << "the join does not use " << kMedicineCodeIndex;
  // The uploads work over it.
  MakeEngine();
  ASSERT_EQ(Cycle(), CycleOutcome::BodyRan) << engine->RzFieldStatusMsg();
  EXPECT_EQ(One("select taveloFlag from t_retail_order where id=302"), "1");
}

}  // namespace
}  // namespace tavelo::faults
