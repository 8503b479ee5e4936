/*
 * Applies allow decisions for catalogue rows and pharmacies. Source rows come from a query mapped
 * onto records by column name. Each decision is a copy of the row's required texts plus allowFlag,
 * checked for empties and then saved in the way the ERP's dialect requires. Single-row and
 * select-all paths share MedicineDecision, PharmacyDecision and AllTextsGiven, and report an
 * AllowResult per row.
 */
#include "engine/Allow.h"

#include "model/SqlText.h"
#include "store/Dispatch.h"
#include "store/LogStoreCatalogue.h"

namespace tavelo {

namespace {

// Every field of the record that the result has a column for.
template <class R>
std::vector<R> RecordsOf(const db::Rows& rows) {
  // Each field is paired once with its column index. Fields the result lacks keep their default
  // values.
  std::vector<std::pair<const FieldDef<R>*, int>> columns;
  for (const auto& field : FieldsOf<R>()) {
    const int index = rows.ColumnIndex(field.name);
    if (index >= 0) columns.emplace_back(&field, index);
  }
  std::vector<R> out;
  out.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    R record;
    for (const auto& [field, index] : columns) field->set(record, rows.row(i).at(static_cast<std::size_t>(index)));
    out.push_back(std::move(record));
  }
  return out;
}

// The record the log store gets: the six texts, the decision, uploadBill "1".
TTaveloMedicine MedicineDecision(const TTaveloMedicine& row, bool trimmed, const char* allowFlag) {
  // With trimmed false, the texts are saved exactly as the row holds them.
  auto text = [trimmed](const std::string& v) { return trimmed ? Trim(v) : v; };
  TTaveloMedicine m;
  m.medicineCode = text(row.medicineCode);
  m.medicineName = text(row.medicineName);
  m.medicineCommonName = text(row.medicineCommonName);
  m.specification = text(row.specification);
  m.manufacturer = text(row.manufacturer);
  m.medicineUnit = text(row.medicineUnit);
  m.allowFlag = allowFlag;
  m.uploadBill = "1";
  return m;
}

bool AllTextsGiven(const TTaveloMedicine& m) {
  return !m.medicineCode.empty() && !m.medicineName.empty() && !m.medicineCommonName.empty() &&
         !m.specification.empty() && !m.manufacturer.empty() && !m.medicineUnit.empty();
}

TTaveloPharmacy PharmacyDecision(const TTaveloPharmacy& row, const char* allowFlag) {
  TTaveloPharmacy p;
  p.pharmacyCode = Trim(row.pharmacyCode);
  p.pharmacyName = Trim(row.pharmacyName);
  p.pharmacyAddress = Trim(row.pharmacyAddress);
  p.allowFlag = allowFlag;
  return p;
}

bool AllTextsGiven(const TTaveloPharmacy& p) {
  return !p.pharmacyCode.empty() && !p.pharmacyName.empty() && !p.pharmacyAddress.empty();
}

}  // namespace

// Trims before checking, so a text of blanks counts as missing.
bool MedicineTextsGiven(const TTaveloMedicine& row) { return AllTextsGiven(MedicineDecision(row, true, "1")); }

bool PharmacyTextsGiven(const TTaveloPharmacy& row) { return AllTextsGiven(PharmacyDecision(row, "1")); }

namespace {

AllowResult ResultOf(const TTaveloMedicine& row, AllowOutcome outcome, const char* message = "") {
  return AllowResult{row.medicineCode, row.medicineName, outcome, message};
}

AllowResult ResultOf(const TTaveloPharmacy& row, AllowOutcome outcome, const char* message = "") {
  return AllowResult{row.pharmacyCode, row.pharmacyName, outcome, message};
}

// Turns the outcome into NotSaved when nothing was written.
AllowResult SavePharmacy(db::Database& database, const TTaveloErp& erp, const TTaveloPharmacy& decision,
                         AllowOutcome outcome) {
  if (!SavePharmacyAllow(database, erp, decision)) outcome = AllowOutcome::NotSaved;
  return ResultOf(decision, outcome);
}

}  // namespace

const char* AllowOutcomeName(AllowOutcome outcome) {
  switch (outcome) {
    case AllowOutcome::Allowed: return "allowed";
    case AllowOutcome::Withheld: return "withheld";
    case AllowOutcome::Refused: return "refused";
    case AllowOutcome::Skipped: return "unchanged";
    case AllowOutcome::NotSaved: return "not saved";
  }
  return "";
}

std::vector<TTaveloMedicine> MedicineSourceRows(db::Database& database, const TTaveloErp& erp,
                                                const TTaveloMedicine& filter) {
  const std::string sql = MedicineSourceSql(erp, filter);
  // An empty SQL text gives an empty list without querying.
  if (sql.empty()) return {};
  return RecordsOf<TTaveloMedicine>(database.Query(sql));
}

std::vector<TTaveloPharmacy> PharmacySourceRows(db::Database& database, const TTaveloErp& erp,
                                                const TTaveloPharmacy& filter) {
  const std::string sql = PharmacySourceSql(erp, filter);
  if (sql.empty()) return {};
  return RecordsOf<TTaveloPharmacy>(database.Query(sql));
}

void SaveMedicineAllow(db::Database& database, TTaveloErp erp, const TTaveloMedicine& medicine) {
  // erp is taken by value, so the prepareStep changes stay local. On MySql a query with step "1"
  // checks for an existing row, and the write uses one step value when it found a row and another
  // when not. Dialect::None writes nothing.
  switch (DialectOf(erp.dbType)) {
    case Dialect::MsSql:
      erp.prepareStep.clear();
      database.Execute(MedicineAllowSql(erp, medicine));
      break;
    case Dialect::MySql: {
      erp.prepareStep = "1";
      const bool exists = !database.Query(MedicineAllowSql(erp, medicine)).empty();
      erp.prepareStep = exists ? "101" : "201";
      database.Execute(MedicineAllowSql(erp, medicine));
      break;
    }
    case Dialect::None:
      break;
  }
}

bool SavePharmacyAllow(db::Database& database, const TTaveloErp& erp, const TTaveloPharmacy& pharmacy) {
  // Writes only on MsSql; any other dialect returns false without touching the database.
  if (DialectOf(erp.dbType) != Dialect::MsSql) return false;
  database.Execute(PharmacyAllowSql(erp, pharmacy));
  return true;
}

AllowResult SetMedicineAllowed(db::Database& database, const TTaveloErp& erp, const TTaveloMedicine& row,
                               bool allow) {
  // Withholding skips the text check and saves the texts untrimmed.
  if (!allow) {
    SaveMedicineAllow(database, erp, MedicineDecision(row, false, "0"));
    return ResultOf(row, AllowOutcome::Withheld);
  }
  // The check uses a trimmed copy, but the saved texts stay untrimmed.
  if (!MedicineTextsGiven(row)) return ResultOf(row, AllowOutcome::Refused, kMedicineTextsMissing);
  SaveMedicineAllow(database, erp, MedicineDecision(row, false, "1"));
  return ResultOf(row, AllowOutcome::Allowed);
}

AllowResult SetPharmacyAllowed(db::Database& database, const TTaveloErp& erp, const TTaveloPharmacy& row,
                               bool allow) {
  if (!allow) return SavePharmacy(database, erp, PharmacyDecision(row, "0"), AllowOutcome::Withheld);
  const TTaveloPharmacy decision = PharmacyDecision(row, "1");
  // A pharmacy is both checked and saved with trimmed texts.
  if (!AllTextsGiven(decision)) return ResultOf(decision, AllowOutcome::Refused, kPharmacyTextsMissing);
  return SavePharmacy(database, erp, decision, AllowOutcome::Allowed);
}

std::vector<AllowResult> SetAllMedicinesAllowed(db::Database& database, const TTaveloErp& erp,
                                                const std::vector<TTaveloMedicine>& rows, bool allow,
                                                const AllowObserver& observer) {
  std::vector<AllowResult> results;
  for (const auto& row : rows) {
    // A row counts as on only when its trimmed allowFlag is "1"; anything else is off.
    const bool on = Trim(row.allowFlag) == "1";
    const TTaveloMedicine decision = MedicineDecision(row, true, allow ? "1" : "0");
    AllowResult result = ResultOf(decision, AllowOutcome::Skipped);
    // Example with allow true: a row flagged "1" stays Skipped; a row flagged "0" with every text
    // is saved as Allowed; one with an empty text is Refused with the message and nothing is
    // saved.
    if (allow && !on) {
      if (AllTextsGiven(decision)) {
        SaveMedicineAllow(database, erp, decision);
        result.outcome = AllowOutcome::Allowed;
      } else {
        // The window shows nothing for these; a listing says why they stayed off.
        result = ResultOf(decision, AllowOutcome::Refused, kMedicineTextsMissing);
      }
    } else if (!allow && on) {
      SaveMedicineAllow(database, erp, decision);
      result.outcome = AllowOutcome::Withheld;
    }
    // The observer hears each result before the next row, so results already written are known if
    // a later save throws.
    if (observer) observer(result);
    results.push_back(std::move(result));
  }
  return results;
}

std::vector<AllowResult> SetAllPharmaciesAllowed(db::Database& database, const TTaveloErp& erp,
                                                 const std::vector<TTaveloPharmacy>& rows, bool allow,
                                                 const AllowObserver& observer) {
  std::vector<AllowResult> results;
  for (const auto& row : rows) {
    const bool on = Trim(row.allowFlag) == "1";
    const TTaveloPharmacy decision = PharmacyDecision(row, allow ? "1" : "0");
    AllowResult result = ResultOf(decision, AllowOutcome::Skipped);
    if (allow && !on) {
      // On a database without the pharmacy log, SavePharmacy turns Allowed or Withheld into
      // NotSaved.
      result = AllTextsGiven(decision) ? SavePharmacy(database, erp, decision, AllowOutcome::Allowed)
                                       : ResultOf(decision, AllowOutcome::Refused, kPharmacyTextsMissing);
    } else if (!allow && on) {
      result = SavePharmacy(database, erp, decision, AllowOutcome::Withheld);
    }
    if (observer) observer(result);
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace tavelo
