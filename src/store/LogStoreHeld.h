// Held documents: a document the platform refused alone, while others of the
// same upload were accepted, waits in taveloHeld instead of holding its whole
// kind back. Its ERP mark is never touched: it stays new until the platform
// accepts it. One row per kind and code.
#pragma once

#include <string>

#include "model/UnitTaveloType.h"

namespace tavelo {

// A row of taveloHeld; also the filter and the values of its statements.
struct TTaveloHeld {
  std::string heldKind;     // "saleOrder", "stockIn", "stockOut", "saleOrderReturned", "medicine"
  std::string heldCode;     // the document's code (sourceOrderCode), or the medicine code
  std::string firstTime;    // first refusal
  std::string lastTime;     // last refusal
  std::string tries;        // refusals so far
  std::string platformMsg;  // the platform's "msg" of the last refusal
  std::string releaseFlag;  // "1": released, tried again alone at the next cycle
};

std::string HeldTableSql(TTaveloErp erp);  // in Schema.cpp, with the other tables
// A row when taveloHeld exists.
std::string HeldTableExistsSql(TTaveloErp erp);
// The held rows, oldest first; filter heldKind and heldCode when not empty.
std::string HeldQuerySql(TTaveloErp erp, TTaveloHeld filter);
// A new held row: first and last refusal now, one try, not released.
std::string HeldInsertSql(TTaveloErp erp, TTaveloHeld held);
// Refused again: last refusal now, one try more, the new message, no longer released.
std::string HeldRefusedSql(TTaveloErp erp, TTaveloHeld held);
// Accepted at last: the row goes (queued with the document's own statements).
std::string HeldDeleteSql(TTaveloErp erp, TTaveloHeld held);
// Released by a person: tried again alone at the next cycle. heldKind narrows
// it when not empty; an empty heldCode means nothing to run.
std::string HeldReleaseSql(TTaveloErp erp, TTaveloHeld held);
// Every held row released.
std::string HeldReleaseAllSql(TTaveloErp erp);

}  // namespace tavelo
