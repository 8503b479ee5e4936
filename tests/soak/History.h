// What a soak leaves behind, and the check of it: the ERP's documents with
// their marks, the log tables, the platform's own account of every request
// it answered, and the faults that were injected. The check is a pure
// function of that history, so that it can be tried on histories made up
// to break each rule.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tavelo::soak {

// The four document kinds: where the platform receives them, where the ERP
// keeps them and where the log store records them.
struct DocumentKind {
  const char* name;
  const char* path;
  const char* logTable;
};
const std::vector<DocumentKind>& DocumentKinds();
inline constexpr const char* kStockPath = "pharmacy/pushPharmacyStock";
inline constexpr const char* kCataloguePath = "pharmacy/pushPharmacyMedicine";

// One document of the ERP dated after the start date.
struct ErpDocument {
  std::string kind;  // DocumentKind::name
  std::string code;  // BillNo
  std::string flag;  // taveloFlag as text; empty when NULL
  // Batch numbers of its lines whose goods may be uploaded (each line has its own).
  std::multiset<std::string> allowedLines;
};

// One row of a document log table.
struct LogRow {
  std::string kind;
  long long id = 0;
  std::string code;   // sourceOrderCode
  std::string batch;  // batchNumber
};

// One row of taveloStock.
struct StockRow {
  long long id = 0;
  std::string good;
  double quantity = 0;
};

// One API request as the platform answered it.
struct Exchange {
  std::string path;
  std::string body;
  long long receivedMs = 0;
  long long answeredMs = 0;
  bool accepted = false;  // answered "code" 0 and "success" true
};

// One injected fault: [startMs, endMs] is when it acted.
struct FaultEvent {
  std::string kind;
  long long startMs = 0;
  long long endMs = 0;
  // It can end an exchange after the platform accepted and before the agent
  // recorded (an agent or its session killed, the server gone).
  bool crashWindow = false;
  std::string detail;
};

struct History {
  std::vector<ErpDocument> documents;
  std::vector<LogRow> logRows;
  std::vector<StockRow> stockRows;
  std::vector<Exchange> exchanges;  // in the order they were answered
  std::vector<FaultEvent> faults;
  std::set<std::string> allowedGoods;   // catalogue entries allowed for upload
  std::set<std::string> uploadedGoods;  // of them, marked uploaded in the log store
  std::set<std::string> refusedCodes;   // documents the platform was told to refuse
  std::set<std::string> heldCodes;      // documents the agents list as held back
  long long agentTimeoutMs = 0;         // an answer later than this never reached the agent
};

struct Verdict {
  int documents = 0;       // ERP documents with allowed lines
  int retired = 0;         // ERP documents without any, marked -1
  int recorded = 0;        // marked 1 and logged whole, once
  int lost = 0;            // neither recorded nor held
  int held = 0;            // refused by the platform, still new, nothing recorded
  int heldListed = 0;      // of them, listed by the agents as held back
  int heldAfterFault = 0;  // of them, refused alone by a passing fault, not by the rule
  int recordedTwice = 0;   // log rows beyond one per line
  int halfRecorded = 0;    // marked without all its lines, or lines without the mark
  int sentTwice = 0;       // documents the platform accepted more than once
  int extraDeliveries = 0;  // acceptances beyond the first, over all documents
  int requestsAccepted = 0;     // document and stock requests the platform accepted
  int requestsUnrecorded = 0;   // of them, not recorded by any agent
  std::map<std::string, int> unrecordedExplainedBy;  // fault kind -> requests
  int stockUploadsRecorded = 0;
  int catalogueResends = 0;
  // Each broken rule, first found first; the first names the first offending document.
  std::vector<std::string> violations;
  bool ok() const { return violations.empty(); }
};

Verdict Check(const History& history);

// The fault that explains an accepted request left unrecorded, or empty.
std::string Explain(const History& history, const Exchange& exchange);

}  // namespace tavelo::soak
