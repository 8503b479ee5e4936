// The review searches' day filter as a range returns exactly the rows the
// comparison of the formatted day returns, on rows at the day's edges.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/OdbcDatabase.h"
#include "engine/Preparation.h"
#include "store/UnitTaveloPlatform.h"
#include "support/MariaDb.h"
#include "support/TempHome.h"

namespace tavelo {
namespace {

using testing::MariaDb;

// Upload times around 2020-05-01, at the ends of the calendar and none.
const char* const kTimes[] = {"'2020-05-01 00:00:00'", "'2020-05-01 23:59:59'", "'2020-04-30 23:59:59'",
                              "'2020-04-30 00:00:00'", "'2020-05-02 00:00:00'", "NULL",
                              "'1000-01-01 00:00:00'", "'1900-01-01 00:00:00'", "'9999-12-31 23:59:59'",
                              "'2999-06-15 12:00:00'"};

// Each test gets a fresh MariaDB database with every log table created and upgraded, and twenty
// rows in each review table spread over the times above.
class ReviewRange : public ::testing::Test {
 protected:
  void SetUp() override {
    server.FreshDatabase(name);
    erp = server.NfkyErp(name);
    database.Open(server.ConnectionText(name));
    // Creates each table of LogTableList with the builder for the fixture's ERP kind, so the
    // upgrade runs on tables that already exist.
    for (const auto& t : LogTableList()) database.Execute(t.build(erp));
    const UpgradeReport upgrade = UpgradeLogStore(database, erp);
    // An upgrade error leaves the tables unlike the ones the queries expect, so the setup stops
    // there.
    ASSERT_TRUE(upgrade.errors.empty());
    // Only code A1 gets a catalogue row; its name is also the name every document row carries, so
    // the medicine name filter below keeps the same rows as no filter.
    database.Execute("insert into taveloMedicine(medicineCode, medicineName, medicineCommonName, allowFlag) "
                     "values ('A1', '布洛芬', '布洛芬通用', 1)");
    // n runs 1 to 20 over ten times by two codes; it gives each stock row its own quantity and
    // spreads document rows over the three order codes D0 to D2.
    int n = 0;
    for (const char* time : kTimes) {
      for (const char* code : {"A1", "B2"}) {  // B2 has no catalogue row: the stock join drops it
        ++n;
        database.Execute(std::string("insert into taveloStock(medicineCode, stockQuantity, uploadFlag, uploadTime, "
                                     "uploadNote) values ('") + code + "', " + std::to_string(n) + ", 1, " + time +
                         ", '')");
        for (const char* table : {"taveloStockIn", "taveloStockOut"})
          database.Execute(std::string("insert into ") + table +
                           "(sourceOrderCode, orderTime, medicineCode, medicineName, unitName, uploadFlag, "
                           "uploadTime, uploadNote) values ('D" + std::to_string(n % 3) + "', '2020-05-01', '" + code +
                           "', '布洛芬', '盒', 1, " + time + ", '')");
        for (const char* table : {"taveloSaleOrder", "taveloSaleOrderReturned"})
          database.Execute(std::string("insert into ") + table +
                           "(saleOrderFlag, sourceOrderCode, orderTime, medicineCode, medicineName, unitName, "
                           "uploadFlag, uploadTime, uploadNote) values (1, 'D" + std::to_string(n % 3) +
                           "', '2020-05-01', '" + code + "', '布洛芬', '盒', 1, " + time + ", '')");
      }
    }
  }

  // Every row of the result, sorted: rows of one upload time come in any order.
  std::vector<std::vector<std::string>> Sorted(const std::string& sql) {
    // Rows are copied out one by one so they can be sorted and compared as plain vectors.
    const db::Rows rows = database.Query(sql);
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 0; i < rows.size(); ++i) out.push_back(rows.row(i));
    std::sort(out.begin(), out.end());
    return out;
  }

  // Each test uses the database name built for it on the server returned by MariaDb::Server().
  MariaDb& server = MariaDb::Server();
  const std::string name = testing::DatabaseNameForTest();
  TTaveloErp erp;
  db::OdbcDatabase database;
};

TEST_F(ReviewRange, TheRangeReturnsTheRowsOfTheDayComparison) {
  // Only the opening of the day filter is swapped, keeping the day and its closing quote, so the
  // two queries differ just in how the day is compared.
  const std::string range = " and a.uploadTime >= '";
  const std::string formatted = " and DATE_FORMAT(a.uploadTime,'%Y-%m-%d') >= '";
  struct Query {
    const char* name;
    // Lambdas without captures convert to this plain function pointer.
    std::string (*build)(const TTaveloErp&, const std::string& day, const std::string& medicineName);
  };
  const Query queries[] = {
      {"stock",
       [](const TTaveloErp& e, const std::string& day, const std::string& medicine) {
         TTaveloStock f;
         f.uploadTime = day;
         f.medicineName = medicine;
         return StockLogQuerySql(e, f);
       }},
      {"stock-in",
       [](const TTaveloErp& e, const std::string& day, const std::string& medicine) {
         TTaveloStockIn f;
         f.uploadTime = day;
         f.medicineName = medicine;
         return StockInLogQuerySql(e, f);
       }},
      {"stock-out",
       [](const TTaveloErp& e, const std::string& day, const std::string& medicine) {
         TTaveloStockOut f;
         f.uploadTime = day;
         f.medicineName = medicine;
         return StockOutLogQuerySql(e, f);
       }},
      {"sales",
       [](const TTaveloErp& e, const std::string& day, const std::string& medicine) {
         TTaveloSaleOrder f;
         f.uploadTime = day;
         f.medicineName = medicine;
         return SaleOrderLogQuerySql(e, f);
       }},
      {"sale returns",
       [](const TTaveloErp& e, const std::string& day, const std::string& medicine) {
         TTaveloSaleOrderReturned f;
         f.uploadTime = day;
         f.medicineName = medicine;
         return SaleOrderReturnedLogQuerySql(e, f);
       }},
  };
  // How many rows of the twenty per table the formatted comparison keeps:
  // the fixture must put rows on both sides of every day.
  const struct {
    const char* day;
    std::size_t kept;  // of the document tables (the stock join keeps half)
  } days[] = {{"2020-04-30", 14}, {"2020-05-01", 10}, {"2020-05-02", 6}, {"1900-01-01", 16},
              {"1753-01-01", 16}, {"2999-06-15", 4},  {"9999-12-31", 2}, {"2000-02-29", 14}};
  for (const auto& q : queries) {
    for (const auto& d : days) {
      for (const std::string medicine : {"", "布洛芬"}) {
        SCOPED_TRACE(std::string(q.name) + " " + d.day + " [" + medicine + "]");
        // now is the query as built; before is the same query comparing the formatted day.
        const std::string now = q.build(erp, d.day, medicine);
        std::string before = now;
        const auto at = before.find(range + d.day + "'");
        // Without the range text for this day there is nothing to swap, so the case stops here.
        ASSERT_NE(at, std::string::npos) << now;
        before.replace(at, range.size(), formatted);
        const auto expected = Sorted(before);
        EXPECT_EQ(Sorted(now), expected);
        // The stock query joins the catalogue, which has no B2 row, so it keeps half of each
        // count.
        const std::size_t kept = std::string(q.name) == "stock" ? d.kept / 2 : d.kept;
        EXPECT_EQ(expected.size(), kept);
      }
    }
  }
}

}  // namespace
}  // namespace tavelo
