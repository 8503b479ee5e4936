// The soak's check on made-up histories: a clean one passes, and each rule
// broken on purpose is caught and named.
#include <gtest/gtest.h>

#include <functional>

#include "soak/History.h"

namespace tavelo::soak {
namespace {

// Every sale exchange in these histories goes to this path, so the checker treats each one as a
// sale upload.
constexpr const char* kSale = "pharmacy/pushPharmacyOrder";

// Builds an exchange the platform accepted, with the times in milliseconds it was received and
// answered.
Exchange Accepted(const std::string& path, const std::string& body, long long received, long long answered) {
  return {path, body, received, answered, true};
}

// One sale LS1 of two lines, accepted once and recorded; one stock upload of
// two goods; the catalogue of those goods.
History Clean() {
  History h;
  // The agent's time-out: cases below make an answer late by answering 2500 ms after receipt, past
  // these 2000 ms.
  h.agentTimeoutMs = 2000;
  // LS1 is marked with flag "1" and carries batches B1 and B2, which must match both the sale body
  // and the two log rows.
  h.documents.push_back({"sale", "LS1", "1", {"B1", "B2"}});
  h.documents.push_back({"sale", "LS2", "-1", {}});  // nothing of it may be uploaded
  // The catalogue upload sends G1 and G2, the same goods listed as allowed and as uploaded below.
  h.exchanges.push_back(Accepted(kCataloguePath, R"([{"medicineCode":"G1"},{"medicineCode":"G2"}])", 900, 950));
  h.exchanges.push_back(Accepted(
      kSale, R"([{"sourceOrderCode":"LS1","items":[{"batchNumber":"B1"},{"batchNumber":"B2"}]}])", 1000, 1100));
  h.exchanges.push_back(Accepted(
      kStockPath, R"([{"medicineCode":"G1","stockQuantity":"2.5"},{"medicineCode":"G2","stockQuantity":"7"}])", 1200,
      1300));
  // One log row per line of LS1; dropping one makes the sale half recorded.
  h.logRows = {{"sale", 10, "LS1", "B1"}, {"sale", 11, "LS1", "B2"}};
  // Stock rows must carry the same goods and quantities as an accepted stock upload: 2.5 here
  // matches the body's "2.5".
  h.stockRows = {{5, "G1", 2.5}, {6, "G2", 7.0}};
  h.allowedGoods = {"G1", "G2"};
  h.uploadedGoods = {"G1", "G2"};
  return h;
}

// LS1 accepted once more before the recorded exchange, which was not recorded.
void AcceptedTwice(History& h) {
  // Inserted at index 1, before the recorded sale, so the recorded copy moves to index 2; the
  // late-crash case edits both by these indices.
  h.exchanges.insert(h.exchanges.begin() + 1,
                     Accepted(kSale, R"([{"sourceOrderCode":"LS1","items":[{"batchNumber":"B1"},{"batchNumber":"B2"}]}])",
                              500, 600));
}

// LS1 still new: nothing recorded, never accepted.
void NeverRecorded(History& h) {
  // An empty flag stands for a document still new; with its log rows and its accepted sale
  // removed, nothing shows LS1 ever left.
  h.documents[0].flag = "";
  h.logRows.clear();
  h.exchanges.erase(h.exchanges.begin() + 1);
}

// change turns the clean history into the case; violation is matched as a substring of the first
// violation only when ok is false; expect may be null.
struct Case {
  const char* name;
  std::function<void(History&)> change;
  bool ok;
  const char* violation;  // text in the first violation
  std::function<void(const Verdict&)> expect;
};

TEST(SoakCheck, EachRuleIsCaughtAndNamed) {
  const Case cases[] = {
      {"clean", [](History&) {}, true, "",
       [](const Verdict& v) {
         EXPECT_EQ(v.recorded, 1);
         EXPECT_EQ(v.retired, 1);
         EXPECT_EQ(v.stockUploadsRecorded, 1);
         EXPECT_EQ(v.sentTwice, 0);
       }},
      {"lost", NeverRecorded,
       false, "sale LS1: lost", [](const Verdict& v) { EXPECT_EQ(v.lost, 1); }},
      {"held by the platform's refusal",
       [](History& h) {
         NeverRecorded(h);
         h.refusedCodes.insert("LS1");
       },
       true, "", [](const Verdict& v) { EXPECT_EQ(v.held, 1); EXPECT_EQ(v.lost, 0); }},
      {"held by the agent after a passing refusal",
       [](History& h) {
         NeverRecorded(h);
         h.heldCodes.insert("LS1");
       },
       true, "",
       [](const Verdict& v) {
         EXPECT_EQ(v.held, 1);
         EXPECT_EQ(v.heldAfterFault, 1);
         EXPECT_EQ(v.lost, 0);
       }},
      {"recorded twice",
       [](History& h) {
         AcceptedTwice(h);
         // Rows 8 and 9 record the earlier copy as well, so LS1 has four rows for two lines.
         h.logRows.insert(h.logRows.begin(), {{"sale", 8, "LS1", "B1"}, {"sale", 9, "LS1", "B2"}});
       },
       false, "sale LS1: recorded twice", [](const Verdict& v) { EXPECT_EQ(v.recordedTwice, 1); }},
      {"half recorded", [](History& h) { h.logRows.pop_back(); }, false, "sale LS1: marked 1 with 1 of 2",
       [](const Verdict& v) { EXPECT_EQ(v.halfRecorded, 1); }},
      {"logged but not marked", [](History& h) { h.documents[0].flag = "0"; }, false, "2 lines logged but not marked",
       [](const Verdict& v) { EXPECT_EQ(v.halfRecorded, 1); }},
      {"marked but never accepted", [](History& h) { h.exchanges[1].accepted = false; }, false,
       "never accepted", nullptr},
      {"sent twice, no fault to explain it", AcceptedTwice, false, "no fault explains it",
       [](const Verdict& v) { EXPECT_EQ(v.sentTwice, 1); }},
      {"sent twice, a killed session explains it",
       [](History& h) {
         AcceptedTwice(h);
         // Placed at 650, between the first copy's answer at 600 and the recorded copy's receipt
         // at 1000; the http500 case below uses the same times and is not accepted as an
         // explanation.
         h.faults.push_back({"kill-session", 650, 650, true, ""});
       },
       true, "",
       [](const Verdict& v) {
         EXPECT_EQ(v.sentTwice, 1);
         EXPECT_EQ(v.extraDeliveries, 1);
         EXPECT_EQ(v.unrecordedExplainedBy.at("kill-session"), 1);
       }},
      {"a platform fault explains nothing",
       [](History& h) {
         AcceptedTwice(h);
         h.faults.push_back({"http500", 650, 650, false, ""});
       },
       false, "no fault explains it", nullptr},
      {"a crash long before explains nothing",
       [](History& h) {
         AcceptedTwice(h);
         // Both copies move to 50000 and 60000 ms, long after the kill at 1000, so the kill can no
         // longer account for the extra one.
         h.exchanges[1].receivedMs = 50000;
         h.exchanges[1].answeredMs = 50100;
         h.exchanges[2].receivedMs = 60000;
         h.exchanges[2].answeredMs = 60100;
         h.faults.push_back({"sigkill-agent", 1000, 1000, true, ""});
       },
       false, "no fault explains it", nullptr},
      {"sent twice, the answer came after the time-out",
       [](History& h) {
         AcceptedTwice(h);
         // Received at 500 and answered at 3000: 2500 ms, past the 2000 ms time-out.
         h.exchanges[1].answeredMs = 500 + 2500;
       },
       true, "", [](const Verdict& v) { EXPECT_EQ(v.unrecordedExplainedBy.at("answer after the time-out"), 1); }},
      {"the same lines again, answered late: that one is the unrecorded one",
       [](History& h) {
         // Held past the time-out before the copy that was recorded; its answer left last.
         h.exchanges.push_back(Accepted(
             kSale, R"([{"sourceOrderCode":"LS1","items":[{"batchNumber":"B1"},{"batchNumber":"B2"}]}])", 800, 3300));
         // The sale copy above (800 to 3300) and this stock copy (1250 to 3750) each took 2500 ms,
         // so each counts as an answer after the time-out: two in all.
         h.exchanges.push_back(Accepted(
             kStockPath, R"([{"medicineCode":"G1","stockQuantity":"2.5"},{"medicineCode":"G2","stockQuantity":"7"}])",
             1250, 3750));
       },
       true, "", [](const Verdict& v) { EXPECT_EQ(v.unrecordedExplainedBy.at("answer after the time-out"), 2); }},
      {"an upload answered after the time-out, then sent again in parts",
       [](History& h) {
         // LS1 and LS3 went together and the answer came too late; the
         // parts went again one by one and each was recorded: the rows of
         // the parts are also, together, the rows of the late one.
         h.documents.push_back({"sale", "LS3", "1", {"B5"}});
         // LS1 and LS3 sent together, received at 700 and answered at 3200, 2500 ms later: too
         // late for the agent.
         h.exchanges.insert(h.exchanges.begin() + 1,
                            Accepted(kSale,
                                     R"([{"sourceOrderCode":"LS1","items":[{"batchNumber":"B1"},{"batchNumber":"B2"}]},)"
                                     R"({"sourceOrderCode":"LS3","items":[{"batchNumber":"B5"}]}])",
                                     700, 3200));
         // LS3 alone, answered in 10 ms; with the recorded LS1 its rows add up to the combined
         // upload's rows.
         h.exchanges.push_back(Accepted(kSale, R"([{"sourceOrderCode":"LS3","items":[{"batchNumber":"B5"}]}])", 1150,
                                        1160));
         h.logRows.push_back({"sale", 12, "LS3", "B5"});
       },
       true, "",
       [](const Verdict& v) {
         EXPECT_EQ(v.requestsUnrecorded, 1);
         EXPECT_EQ(v.unrecordedExplainedBy.at("answer after the time-out"), 1);
       }},
      {"the same lines again, nothing explains either copy", [](History& h) {
         // An exact copy of the recorded sale, with the same times, so it neither came late nor
         // follows any fault.
         h.exchanges.push_back(h.exchanges[1]);
       },
       false, "no fault explains it", nullptr},
      {"stock half recorded", [](History& h) { h.stockRows.pop_back(); }, false, "match no accepted stock upload",
       nullptr},
      {"stock rows of another value", [](History& h) { h.stockRows[0].quantity = 3; }, false,
       "match no accepted stock upload", nullptr},
      {"a document with nothing allowed left the machine",
       [](History& h) {
         h.exchanges.push_back(Accepted(kSale, R"([{"sourceOrderCode":"LS2","items":[{"batchNumber":"X"}]}])", 1400,
                                        1500));
       },
       false, "sale LS2: has no line that may be uploaded", nullptr},
      {"a line that may not leave the machine was sent",
       [](History& h) {
         // B3 is swapped in both the body and the log row, so recording still matches and only the
         // rule on allowed lines fails.
         h.exchanges[1].body = R"([{"sourceOrderCode":"LS1","items":[{"batchNumber":"B1"},{"batchNumber":"B3"}]}])";
         h.logRows[1].batch = "B3";
       },
       false, "line B3 left the machine", nullptr},
      {"catalogue entry never recorded", [](History& h) { h.uploadedGoods.erase("G2"); }, false,
       "catalogue entry G2: not recorded", nullptr},
  };
  // Each case starts from a fresh clean history, so no case's change leaks into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    History h = Clean();
    c.change(h);
    const Verdict v = Check(h);
    EXPECT_EQ(v.ok(), c.ok);
    // The text is checked only when a violation exists; a wrong ok result is already reported just
    // above.
    if (!c.ok && !v.violations.empty()) {
      EXPECT_NE(v.violations.front().find(c.violation), std::string::npos) << v.violations.front();
    }
    // A case meant to pass must leave no violation at all, and the first one is shown if it does.
    if (c.ok && !v.violations.empty()) ADD_FAILURE() << v.violations.front();
    if (c.expect) c.expect(v);
  }
}

}  // namespace
}  // namespace tavelo::soak
