// Held documents for people: the list `tavelo-push held` and the desktop
// program's window show, their release, and the counts `tavelo-push status`
// shows per upload. Every call blocks on the database; the desktop program
// runs them off the window's thread.
#pragma once

#include <string>
#include <vector>

#include "db/Database.h"
#include "model/UnitTaveloType.h"

namespace tavelo {

struct HeldDocument {
  std::string kind;  // "saleOrder", "stockIn", "stockOut", "saleOrderReturned", "medicine"
  std::string code;
  std::string since;     // first refusal
  std::string lastTime;  // last refusal
  int tries = 0;
  std::string platformMsg;
  bool released = false;  // tried again alone at the next cycle
};

// The upload kinds whose documents can be held, in the cycle's order.
struct HeldKindInfo {
  const char* kind;       // heldKind
  const char* operation;  // the pharmacy-mode upload ("UploadSaleOrder")
  const char* label;      // for the desktop program ("销售")
};
const std::vector<HeldKindInfo>& HeldKinds();
// The label of a kind; the kind itself when unknown.
std::string HeldKindLabel(const std::string& kind);

// Throws db::DbError (no table yet: run the agent or setup once).
std::vector<HeldDocument> ListHeldDocuments(db::Database& database, const TTaveloErp& erp);
// Releases the documents of these codes (any kind); returns the codes that
// were not held.
std::vector<std::string> ReleaseHeldDocuments(db::Database& database, const TTaveloErp& erp,
                                              const std::vector<std::string>& codes);
// Releases every held document; returns how many rows.
long long ReleaseAllHeldDocuments(db::Database& database, const TTaveloErp& erp);

// Documents waiting for the next cycle per upload: new documents of the four
// kinds (their header queries) and catalogue entries allowed and not
// uploaded. -1 where the kind has no query for the ERP kind.
struct WaitingCount {
  const char* operation;
  long long waiting = -1;
};
std::vector<WaitingCount> CountWaiting(db::Database& database, const TTaveloErp& erp);

}  // namespace tavelo
