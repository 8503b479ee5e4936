// What the next cycle would send, without sending or recording anything:
// the uploads' own code runs up to the moment before posting, inside a
// transaction that is rolled back. Blocks on the database it is handed
// (borrowed for the call; never the push engine's connection).
#pragma once

#include <string>
#include <vector>

#include "db/Database.h"
#include "engine/PushEngine.h"
#include "model/UnitTaveloType.h"

namespace tavelo {

// The kinds a preview can show, in the cycle's order (business mode sends
// the pharmacies first); the document kinds name their log table.
struct PreviewKind {
  const char* name;  // "pharmacies", "catalogue", "stock", "stock-in", "stock-out", "sale-returns", "sales"
  int (PushEngine::*pharmacy)();  // null: not an upload of that mode
  int (PushEngine::*business)();
  const char* logTable;
};
const std::vector<PreviewKind>& PreviewKinds();
const PreviewKind* PreviewKindNamed(const std::string& name);

// Why an entry has no request.
enum class PreviewGap { None, OtherMode, NoStatement, NothingNew };

struct PreviewEntry {
  const PreviewKind* kind = nullptr;
  PreviewGap gap = PreviewGap::None;
  std::string note;                      // why there is no request
  std::vector<PreviewRequest> requests;  // the first request of the upload
  std::string endpoint;                  // "pharmacy/pushPharmacyOrder"
  double amount = 0;                     // the documents' "orderAmount" added up
};

struct PreviewOutcome {
  bool business = false;
  std::vector<PreviewEntry> entries;
};

// Opens database on connectionText and previews kinds (empty: every upload
// of the configured mode) with at most maxElements documents per request.
// Throws the database's error.
PreviewOutcome RunPreview(db::Database& database, const TTaveloErp& erp, const std::string& connectionText,
                          std::vector<const PreviewKind*> kinds, int maxElements);

// Where a document stands: new (with its element of the next body), already
// recorded (with the time), or neither. Looks in a previous outcome first,
// then in the log store of the still open database.
std::string DocumentTrailText(db::Database& database, const TTaveloErp& erp, const PreviewOutcome& outcome,
                              const std::string& sourceOrderCode, bool pretty);

}  // namespace tavelo
