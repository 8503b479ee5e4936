// Creates the log store in the ERP database and prepares the ERP's document
// tables: the eight log tables, the MySQL column-work procedure, the mark
// columns and the retirement of documents dated before the start date.
// Safe to run again: it creates only what is missing.
#pragma once

#include <string>
#include <vector>

#include "db/Database.h"
#include "model/UnitTaveloType.h"

namespace tavelo {

struct LogTableEntry {
  const char* label;  // the wizard's list entry
  const char* table;
  std::string (*build)(TTaveloErp);
};
// The eight log tables in the wizard's order.
const std::vector<LogTableEntry>& LogTableList();
// Their table names, in the same order.
std::vector<std::string> LogTableNames();

// What an upgrade of the log store did and ran into (see UpgradeLogStore).
struct UpgradeReport {
  std::vector<std::string> changes;  // what was created or converted
  std::vector<std::string> errors;   // already in the error day log
  bool lostConnection = false;       // the connection failed; the later steps did not run
};

// What a run ran into. Callers may report it; the run itself only logs the
// table errors, as the wizard always did.
struct PreparationReport {
  std::vector<std::string> tableErrors;  // "table: message", already in the error day log
  std::string sourceError;               // first error of the mark preparation or retirement, empty when none
  UpgradeReport upgrade;                 // the log store brought up to the current definitions
};

// Table errors are written to the error day log and skipped; an error
// creating the column-work procedure is thrown (db::DbError); errors of the
// source preparation end that part silently and are returned in the report.
PreparationReport PrepareLogStore(db::Database& database, TTaveloErp erp, const std::string& startDate);

// Brings a log store made by an earlier version up to the current
// definitions, at every start-up and set-up: the indexes on
// taveloMedicine.medicineCode and taveloPharmacy.pharmacyCode, the review
// searches' indexes on the stock and document logs, and on MySQL a
// taveloMedicine in the character set and collation of the ERP's goods code
// (its one table is small). Each step asks first and changes only what is
// missing; an error is written to the error day log and the next step goes
// on. Never throws: the agent works without the upgrade, only slower.
UpgradeReport UpgradeLogStore(db::Database& database, TTaveloErp erp);

}  // namespace tavelo
