// tavelo-push allow: ticks or clears the allow box of catalogue entries or
// customer pharmacies, with each row's texts as the ERP lists them.
#include <iostream>

#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "config/Settings.h"
#include "engine/Allow.h"
#include "store/Dispatch.h"
#include "model/SqlText.h"

namespace tavelo::cli {

namespace {

constexpr const char* kAllowUsage =
    "usage: tavelo-push allow medicine|pharmacy (CODE... | --all) [--withhold]\n";

// Reports a malformed command line on standard error with the usage and returns 2, an exit status
// apart from the 1 that configuration, lock and database failures return.
int Usage(const std::string& problem) {
  std::cerr << "tavelo-push allow: " << problem << "\n" << kAllowUsage;
  return 2;
}

// Counts per outcome for the closing summary line; the refused count also decides the exit status
// of named codes.
struct Tally {
  int allowed = 0, withheld = 0, refused = 0, unchanged = 0;
};

// Writes one tab-separated line per row (outcome name, code, name, and the message only when it is
// not empty) and counts it: NotSaved is counted with Refused, Skipped as unchanged.
void Print(const AllowResult& r, Tally& tally) {
  std::cout << AllowOutcomeName(r.outcome) << "\t" << r.code << "\t" << r.name;
  if (!r.message.empty()) std::cout << "\t" << r.message;
  std::cout << "\n";
  switch (r.outcome) {
    case AllowOutcome::Allowed: ++tally.allowed; break;
    case AllowOutcome::Withheld: ++tally.withheld; break;
    case AllowOutcome::Refused:
    case AllowOutcome::NotSaved: ++tally.refused; break;
    case AllowOutcome::Skipped: ++tally.unchanged; break;
  }
}

// A code with no source row prints as refused with an empty name column (two tabs), so its columns
// line up with Print's and it counts toward exit status 1.
void PrintNotFound(const std::string& code, const char* where, Tally& tally) {
  std::cout << "refused\t" << code << "\t\tnot in " << where << "\n";
  ++tally.refused;
}

}  // namespace

int RunAllowCommand(const std::vector<std::string>& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kAllowUsage;
    return 0;
  }
  // The first argument picks the kind of entry; no argument or any other word is a usage error.
  if (args.empty() || (args[0] != "medicine" && args[0] != "pharmacy")) return Usage("medicine or pharmacy?");
  const bool medicine = args[0] == "medicine";
  bool all = false, withhold = false;
  std::vector<std::string> codes;
  // Options may come before, between or after the codes; any other argument starting with "--" is
  // rejected, and a repeated flag changes nothing.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--all")
      all = true;
    else if (args[i] == "--withhold")
      withhold = true;
    else if (args[i].rfind("--", 0) == 0)
      return Usage("unknown option '" + args[i] + "'");
    else
      codes.push_back(args[i]);
  }
  // Exactly one of codes or --all: "allow medicine --all X" has all true and codes not empty, so
  // true == true and it ends in usage.
  if (all == !codes.empty()) return Usage("give codes or --all");
  // The lock is taken before the database is reached and kept until the command returns;
  // LockHomeFor has already said on standard error why it was not held.
  const HomeLock home = LockHomeFor("allow");
  if (!home.held()) return 1;

  OdbcOptions odbc;
  // Also sets the ODBC driver in odbc, which OdbcConnectionString reads when the database is
  // opened inside the try.
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc);
  const TTaveloErp erp = ErpFromLocalSettings(ReadLocalSettings());
  if (erp.ordinal == 0) {
    std::cerr << "tavelo-push allow: no ERP kind configured (bin/FormLayout.ini); run tavelo-push setup\n";
    return 1;
  }
  if (!medicine) {
    // The pharmacy log exists on SQL Server only, and only the business kind has customers.
    if (DialectOf(erp.dbType) != Dialect::MsSql) {
      std::cerr << "tavelo-push allow: customer pharmacies are kept on SQL Server databases only\n";
      return 1;
    }
    // An empty source query for an empty filter is taken to mean the ERP kind has no customer
    // pharmacies.
    if (PharmacySourceSql(erp, {}).empty()) {
      std::cerr << "tavelo-push allow: the ERP kind " << erp.code << " has no customer pharmacies\n";
      return 1;
    }
  }

  Tally tally;
  // Both the bulk setters' per-row callback and the single-code path report through this lambda,
  // so all outcomes land in one tally.
  auto print = [&tally](const AllowResult& r) { Print(r, tally); };
  try {
    database->Open(OdbcConnectionString(erp, odbc));
    // With --all the whole source list (empty filter) goes to the bulk setter; !withhold is true
    // to tick and false to clear.
    if (medicine && all) {
      SetAllMedicinesAllowed(*database, erp, MedicineSourceRows(*database, erp, {}), !withhold, print);
    } else if (all) {
      SetAllPharmaciesAllowed(*database, erp, PharmacySourceRows(*database, erp, {}), !withhold, print);
    } else {
      // Each code is looked up with a filter on its code, and only the first matching row is
      // changed.
      for (const auto& code : codes) {
        if (medicine) {
          TTaveloMedicine filter;
          filter.medicineCode = code;
          const auto rows = MedicineSourceRows(*database, erp, filter);
          if (rows.empty())
            PrintNotFound(code, "the ERP catalogue", tally);
          else
            print(SetMedicineAllowed(*database, erp, rows.front(), !withhold));
        } else {
          TTaveloPharmacy filter;
          filter.pharmacyCode = code;
          const auto rows = PharmacySourceRows(*database, erp, filter);
          if (rows.empty())
            PrintNotFound(code, "the ERP's customers", tally);
          else
            print(SetPharmacyAllowed(*database, erp, rows.front(), !withhold));
        }
      }
    }
  } catch (const std::exception& e) {
    // A database error ends the command with 1 and no summary; the lines already printed stay.
    std::cerr << "tavelo-push allow: database: " << e.what() << "\n";
    return 1;
  }
  // The summary is printed even when no row matched, for example "0 allowed, 0 withheld, 2
  // refused, 0 unchanged".
  std::cout << tally.allowed << " allowed, " << tally.withheld << " withheld, " << tally.refused << " refused, "
            << tally.unchanged << " unchanged\n";
  // Named codes must all have been done; with --all an entry lacking a text is expected.
  return (!all && tally.refused > 0) ? 1 : 0;
}

}  // namespace tavelo::cli
