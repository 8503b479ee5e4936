// `tavelo-push preview` shows exactly what the next push sends, and changes
// nothing: no mark, no log row, no request.
#include <map>
#include <set>
#include <sstream>

#include "faults/FaultFixture.h"

namespace tavelo::faults {
namespace {

class Preview : public FaultFixture {
 protected:
  void SetUp() override {
    SetUpDatabase();
    WriteLocalSettings(local);
  }

  struct Result {
    int status = -1;
    std::string output;
  };
  // The command in the test's program home against platformUrl.
  Result Run(const std::string& arguments, const std::string& platformUrl) {
    std::vector<std::string> args;
    std::istringstream words(arguments);
    for (std::string word; words >> word;) args.push_back(word);
    const std::string output = (home.path() / "output.txt").string();
    Result r;
    r.status = WaitExit(SpawnPush(args, output, platformUrl));
    r.output = testing::ReadBytes(output);
    return r;
  }

  // Every log table and every ERP table with mark columns, as the server sums them.
  std::string Checksums() {
    std::string all;
    for (const char* table : {"taveloMedicine", "taveloStock", "taveloStockIn", "taveloStockOut", "taveloSaleOrder",
                              "taveloSaleOrderReturned", "taveloConfig", "t_warehouse_instore",
                              "t_warehouse_outstore", "t_retail_order"}) {
      const db::Rows rows = database.Query(std::string("CHECKSUM TABLE ") + table + " EXTENDED");
      all += std::string(table) + "=" + rows.Get(0, "Checksum") + ";";
    }
    return all;
  }
};

TEST_F(Preview, ShowsTheBodiesTheNextPushSendsAndChangesNothing) {
  const std::string before = Checksums();
  // No platform at all: a preview asks it for nothing.
  const Result preview = Run("preview --format json", "http://127.0.0.1:9/");
  ASSERT_EQ(preview.status, 0) << preview.output;
  EXPECT_EQ(Checksums(), before);

  const ordered_json shown = ordered_json::parse(preview.output);
  std::map<std::string, std::string> bodies;  // endpoint -> body
  for (const auto& entry : shown)
    if (entry.contains("body")) bodies[entry["endpoint"].get<std::string>()] = entry["body"].get<std::string>();
  ASSERT_TRUE(bodies.count("pharmacy/pushPharmacyMedicine")) << preview.output;
  ASSERT_TRUE(bodies.count("pharmacy/pushPharmacyOrder")) << preview.output;
  EXPECT_EQ(shown.back()["note"], "not asked");

  // One sale that is about to go, by its number.
  const std::string sale =
      ordered_json::parse(bodies["pharmacy/pushPharmacyOrder"]).at(0).at("sourceOrderCode").get<std::string>();
  const Result trailBefore = Run("preview --document " + sale, "http://127.0.0.1:9/");
  EXPECT_NE(trailBefore.output.find(sale + " is new"), std::string::npos) << trailBefore.output;

  // The push sends byte for byte what the preview showed, for every upload.
  const Result push = Run("push-now", sim.baseUrl());
  ASSERT_EQ(push.status, 0) << push.output;
  for (const auto& [endpoint, body] : bodies) {
    SCOPED_TRACE(endpoint);
    const std::vector<std::string> sent = Bodies(endpoint);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], body);
  }
  // Every upload the push posted was previewed (the token and the push-status check are not uploads).
  std::set<std::string> posted;
  for (const std::string& path : Paths())
    if (path.find("oauth/") != 0 && path.find("PushStatus") == std::string::npos) posted.insert(path);
  EXPECT_EQ(posted.size(), bodies.size());

  // Recorded now: the trail says when it went, and a preview shows nothing new.
  const Result trailAfter = Run("preview sales --document " + sale, "http://127.0.0.1:9/");
  EXPECT_NE(trailAfter.output.find(sale + " went with sales at "), std::string::npos) << trailAfter.output;
  const Result again = Run("preview sales stock-in", "http://127.0.0.1:9/");
  EXPECT_EQ(again.status, 0);
  EXPECT_NE(again.output.find("sales         nothing new"), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("stock-in      nothing new"), std::string::npos) << again.output;
}

TEST_F(Preview, LimitsKindsAndUsage) {
  // The limit caps the documents of the one request shown.
  const Result limited = Run("preview sales --format json --limit 1", "http://127.0.0.1:9/");
  ASSERT_EQ(limited.status, 0) << limited.output;
  const ordered_json shown = ordered_json::parse(limited.output);
  ASSERT_EQ(shown.size(), 2u);  // sales, then the push status that was not asked
  EXPECT_EQ(shown[0]["documents"], 1);
  EXPECT_EQ(ordered_json::parse(shown[0]["body"].get<std::string>()).size(), 1u);

  // A kind the configured mode does not upload says so.
  const Result pharmacies = Run("preview pharmacies", "http://127.0.0.1:9/");
  EXPECT_EQ(pharmacies.status, 0);
  EXPECT_NE(pharmacies.output.find("not an upload of pharmacy mode"), std::string::npos) << pharmacies.output;

  for (const char* wrong : {"preview receipts", "preview --limit 0", "preview --format xml", "preview --document"}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(Run(wrong, "http://127.0.0.1:9/").status, 2);
  }
}

}  // namespace
}  // namespace tavelo::faults
