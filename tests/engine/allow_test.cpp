// Allow rules and saves against a recording database: the exact statements of
// both dialects, the refusals, and the select-all pass.
#include <gtest/gtest.h>

#include "engine/Allow.h"
#include "engine/EngineFakes.h"
#include "model/SqlText.h"

namespace tavelo::testing {
namespace {

const std::string nl = "\r\n";

std::string QMy(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  return out + "'";
}
std::string QMs(const std::string& v) {
  std::string out = "'";
  for (char c : v) {
    if (c == '\'') out += c;
    out += c;
  }
  return out + "'";
}

TTaveloErp Kind(int ordinal) { return GetErpKind(ordinal); }

// A medicine row whose six texts are all present, so allowing it passes the text check; the
// manufacturer holds a quote and a backslash to exercise both quoting rules, and the default
// allowFlag "0" is what select-all compares the decision against.
TTaveloMedicine Row(std::string code, std::string spec = "0.25g*24", std::string unit = "盒", std::string flag = "0") {
  TTaveloMedicine m;
  m.medicineId = "7";
  m.medicineCode = std::move(code);
  m.medicineName = "阿莫西林胶囊";
  m.medicineCommonName = "阿莫西林";
  m.specification = std::move(spec);
  m.manufacturer = "O'Brien \\ Pharma";
  m.medicineUnit = std::move(unit);
  m.allowFlag = std::move(flag);
  m.uploadFlag = "1";
  m.uploadTime = "2020-05-01 10:00:00";
  return m;
}

// The MySQL insert of a new entry with all six texts and uploadBill "1".
std::string MyInsert(const TTaveloMedicine& m, const std::string& flag) {
  // The expected statement is compared as an exact string, so every space matters: the code goes
  // in untrimmed, the five texts trimmed, then uploadBill '1', the decision as allowFlag,
  // sysdate() for allowTime and 0 for uploadFlag.
  return " insert into taveloMedicine(medicineCode , medicineName , medicineCommonName , specification , "
         "manufacturer , medicineUnit , uploadBill , allowFlag, allowTime, uploadFlag) " +
         nl + "    values(" + QMy(m.medicineCode) + ", " + QMy(Trim(m.medicineName)) + ", " +
         QMy(Trim(m.medicineCommonName)) + ", " + QMy(Trim(m.specification)) + ", " + QMy(Trim(m.manufacturer)) + ", " +
         QMy(Trim(m.medicineUnit)) + ", " + QMy("1") + "," + QMy(flag) + "    , sysdate(), 0); " + nl;
}
// The lookup that decides between insert and update: no rows leads to the insert, any row to the
// update.
std::string MyLookup(const std::string& code) {
  return " select medicineCode from taveloMedicine where medicineCode = " + QMy(code) + "; ";
}
// The update touches only the allow time and the flag; the stored texts stay as they were.
std::string MyUpdate(const std::string& code, const std::string& flag) {
  return " update taveloMedicine set allowTime=sysdate(),allowFlag =" + QMy(flag) + " where medicineCode = " +
         QMy(code) + "; ";
}

TEST(AllowMedicine, MySqlLooksUpThenInsertsANewEntry) {
  RecordingDatabase db;
  const TTaveloMedicine row = Row("G'3\\");
  const AllowResult r = SetMedicineAllowed(db, Kind(3), row, true);
  EXPECT_EQ(r.outcome, AllowOutcome::Allowed);
  EXPECT_EQ(r.message, "");
  ASSERT_EQ(db.calls.size(), 2u);
  EXPECT_EQ(db.calls[0].what, "query");
  EXPECT_EQ(db.calls[0].sql, MyLookup("G'3\\"));
  EXPECT_EQ(db.calls[1].what, "exec");
  EXPECT_EQ(db.calls[1].sql, MyInsert(row, "1"));
}

// Answers are keyed by the exact lookup SQL; a found row turns the save into one update, with flag
// '1' when allowing and '0' when withholding.
TEST(AllowMedicine, MySqlUpdatesAnEntryItFinds) {
  for (const bool allow : {true, false}) {
    RecordingDatabase db;
    db.answers[MyLookup("G001")] = MakeRows({"medicineCode"}, {{"G001"}});
    const AllowResult r = SetMedicineAllowed(db, Kind(3), Row("G001"), allow);
    EXPECT_EQ(r.outcome, allow ? AllowOutcome::Allowed : AllowOutcome::Withheld);
    EXPECT_EQ(db.Of("exec").size(), 1u);
    EXPECT_EQ(db.Of("exec").at(0).sql, MyUpdate("G001", allow ? "1" : "0"));
  }
}

// On SQL Server the existence test sits inside the batch, so there is one exec and no separate
// query; the single-row save keeps the code " M'1 " with its blanks in both the where clause and
// the values.
TEST(AllowMedicine, SqlServerSavesOneBatch) {
  RecordingDatabase db;
  const TTaveloMedicine row = Row(" M'1 ");
  ASSERT_EQ(SetMedicineAllowed(db, Kind(4), row, true).outcome, AllowOutcome::Allowed);
  const std::string code = QMs(" M'1 ");
  const std::string expected =
      "if (not exists(select 1 from taveloMedicine where medicineCode = " + code + " )) " + nl + "begin" + nl +
      "  insert into [taveloMedicine]([medicineCode], medicineName , medicineCommonName , specification , "
      "manufacturer , medicineUnit , uploadBill , [allowFlag], [allowTime], [uploadFlag]) " +
      nl + "    values(" + code + ", " + QMs("阿莫西林胶囊") + ", " + QMs("阿莫西林") + ", " + QMs("0.25g*24") + ", " +
      QMs("O'Brien \\ Pharma") + ", " + QMs("盒") + ", " + QMs("1") + "," + QMs("1") + "    , getdate(), 0) " + nl +
      "end else " + nl + "begin" + nl + "  update [taveloMedicine] set [allowTime]=getdate(), " + nl +
      "    [allowFlag] =" + QMs("1") + nl + "  where medicineCode = " + code + nl + "end;" + nl;
  ASSERT_EQ(db.calls.size(), 1u);
  EXPECT_EQ(db.calls[0].what, "exec");
  EXPECT_EQ(db.calls[0].sql, expected);
}

// Texts are checked after trimming, so blanks count as empty; a refused row writes nothing and
// carries kMedicineTextsMissing, while withholding skips the check and still writes once.
TEST(AllowMedicine, OneRowNeedsEveryTextBeyondBlanks) {
  struct Case {
    const char* what;
    TTaveloMedicine row;
    bool allow;
    AllowOutcome outcome;
    std::size_t writes;
  };
  TTaveloMedicine noName = Row("G1");
  noName.medicineName.clear();
  TTaveloMedicine noMaker = Row("G1");
  noMaker.manufacturer.clear();
  TTaveloMedicine blankName = Row("G1");
  blankName.medicineName = " \t ";
  const std::vector<Case> cases = {
      {"empty specification", Row("G1", ""), true, AllowOutcome::Refused, 0},
      {"empty name", noName, true, AllowOutcome::Refused, 0},
      {"empty manufacturer", noMaker, true, AllowOutcome::Refused, 0},
      {"unit of blanks", Row("G1", "x", "  "), true, AllowOutcome::Refused, 0},
      {"name of blanks", blankName, true, AllowOutcome::Refused, 0},
      {"withholding needs no texts", Row("G1", ""), false, AllowOutcome::Withheld, 1},
  };
  // A fresh database per case keeps the write counts from adding up.
  for (const auto& c : cases) {
    RecordingDatabase db;
    const AllowResult r = SetMedicineAllowed(db, Kind(3), c.row, c.allow);
    EXPECT_EQ(r.outcome, c.outcome) << c.what;
    EXPECT_EQ(r.message, c.outcome == AllowOutcome::Refused ? kMedicineTextsMissing : "") << c.what;
    EXPECT_EQ(db.Of("exec").size(), c.writes) << c.what;
  }
}

// Traced with allow true: G1 is off and complete, so Allowed; G2 and G5 are already on, so Skipped
// even though G5 has no specification; G3 and G4 fail the text check, so Refused. With allow
// false: G1, G3 and G4 are already off, so Skipped; G2 and G5 are Withheld without any text check.
TEST(AllowMedicine, SelectAllWritesOnlyRowsThatChange) {
  // G1 off and complete, G2 already on, G3 unit of blanks (trimmed: empty),
  // G4 off without a specification, G5 on without a specification.
  const std::vector<TTaveloMedicine> rows = {Row(" G1 "), Row("G2", "x", "盒", "1"), Row("G3", "x", "  "),
                                             Row("G4", ""), Row("G5", "", "盒", "1")};
  struct Case {
    bool allow;
    std::vector<AllowOutcome> outcomes;
    std::vector<std::string> written;  // codes, in order
  };
  const std::vector<Case> cases = {
      {true,
       {AllowOutcome::Allowed, AllowOutcome::Skipped, AllowOutcome::Refused, AllowOutcome::Refused,
        AllowOutcome::Skipped},
       {"G1"}},
      {false,
       {AllowOutcome::Skipped, AllowOutcome::Withheld, AllowOutcome::Skipped, AllowOutcome::Skipped,
        AllowOutcome::Withheld},
       {"G2", "G5"}},
  };
  for (const auto& c : cases) {
    RecordingDatabase db;
    std::vector<std::string> observed;
    // The callback fires once per row, in input order and with the trimmed code, whether or not
    // the row was written.
    const auto results =
        SetAllMedicinesAllowed(db, Kind(4), rows, c.allow, [&](const AllowResult& r) { observed.push_back(r.code); });
    ASSERT_EQ(results.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(results[i].outcome, c.outcomes[i]) << c.allow << i;
    EXPECT_EQ(observed, (std::vector<std::string>{"G1", "G2", "G3", "G4", "G5"}));  // trimmed codes
    std::vector<std::string> written;
    // Writes are found by their where clause per code, so " G1 " must reach the batch as 'G1':
    // select-all trims the code, unlike the single-row save above.
    for (const auto& call : db.Of("exec"))
      for (const auto& code : {"G1", "G2", "G3", "G4", "G5"})
        if (call.sql.find(std::string("where medicineCode = '") + code + "'") != std::string::npos)
          written.push_back(code);
    EXPECT_EQ(written, c.written) << c.allow;
    // Select-all saves the trimmed code and the decision.
    for (const auto& call : db.Of("exec"))
      EXPECT_NE(call.sql.find(std::string("[allowFlag] =") + (c.allow ? "'1'" : "'0'")), std::string::npos);
  }
}

// Any statement holding 'G2' throws db::DbError, which leaves select-all; G1's batch is already in
// committed, so rows are committed one by one, and no result for G2 or G3 reaches the callback.
TEST(AllowMedicine, SelectAllKeepsWhatWasSavedBeforeAnError) {
  RecordingDatabase db;
  db.failContaining = "'G2'";
  std::vector<std::string> observed;
  EXPECT_THROW(SetAllMedicinesAllowed(db, Kind(4), {Row("G1"), Row("G2"), Row("G3")}, true,
                                      [&](const AllowResult& r) { observed.push_back(r.code); }),
               db::DbError);
  EXPECT_EQ(observed, std::vector<std::string>{"G1"});
  ASSERT_EQ(db.committed.size(), 1u);
  EXPECT_NE(db.committed[0].find("'G1'"), std::string::npos);
}

TTaveloPharmacy Pharmacy(std::string code, std::string name, std::string address, std::string flag = "0") {
  TTaveloPharmacy p;
  p.pharmacyCode = std::move(code);
  p.pharmacyName = std::move(name);
  p.pharmacyAddress = std::move(address);
  p.allowFlag = std::move(flag);
  return p;
}

// The expected SQL Server batch for a pharmacy; its values are joined by "," without spaces,
// unlike the medicine batch, and the flag is both inserted and updated.
std::string PharmacyAllow(const std::string& code, const std::string& name, const std::string& address,
                          const std::string& flag) {
  return "if (not exists(select 1 from taveloPharmacy where pharmacyCode = " + QMs(code) + " )) " + nl + "begin" +
         nl +
         "  insert into [taveloPharmacy]([pharmacyCode], [pharmacyName], [pharmacyAddress], [allowFlag], "
         "[allowTime], [uploadFlag]) " +
         nl + "    values(" + QMs(code) + "," + QMs(name) + "," + QMs(address) + "    ," + QMs(flag) +
         ", getdate(), 0) " + nl + "end else " + nl + "begin" + nl +
         "  update [taveloPharmacy] set [allowTime]=getdate(), " + nl + "    [allowFlag] =" + QMs(flag) + nl +
         "  where pharmacyCode = " + QMs(code) + nl + "end;" + nl;
}

// Pharmacy saves trim the code, name and address; withholding O'Neil with an empty address still
// writes flag '0', while allowing needs a non-blank address and code, and a refusal (empty
// expected SQL) makes no call and carries kPharmacyTextsMissing.
TEST(AllowPharmacy, OneRowTrimmedOnSqlServer) {
  struct Case {
    TTaveloPharmacy row;
    bool allow;
    AllowOutcome outcome;
    std::string sql;
  };
  const std::vector<Case> cases = {
      {Pharmacy(" 12 ", " 仁心药房 ", " 厦门路1号 "), true, AllowOutcome::Allowed,
       PharmacyAllow("12", "仁心药房", "厦门路1号", "1")},
      {Pharmacy("13", "O'Neil", "", "1"), false, AllowOutcome::Withheld, PharmacyAllow("13", "O'Neil", "", "0")},
      {Pharmacy("14", "无地址", "   "), true, AllowOutcome::Refused, ""},
      {Pharmacy("", "无编码", "某路"), true, AllowOutcome::Refused, ""},
  };
  for (const auto& c : cases) {
    RecordingDatabase db;
    const AllowResult r = SetPharmacyAllowed(db, Kind(10), c.row, c.allow);
    EXPECT_EQ(r.outcome, c.outcome) << c.row.pharmacyCode;
    if (c.sql.empty()) {
      EXPECT_TRUE(db.calls.empty());
      EXPECT_EQ(r.message, kPharmacyTextsMissing);
    } else {
      ASSERT_EQ(db.calls.size(), 1u);
      EXPECT_EQ(db.calls[0].sql, c.sql);
    }
  }
}

// For the MySQL kind both the single and the select-all pharmacy save return NotSaved and never
// touch the database.
TEST(AllowPharmacy, NothingIsWrittenOnMySql) {
  RecordingDatabase db;
  EXPECT_EQ(SetPharmacyAllowed(db, Kind(3), Pharmacy("1", "a", "b"), true).outcome, AllowOutcome::NotSaved);
  EXPECT_EQ(SetAllPharmaciesAllowed(db, Kind(3), {Pharmacy("1", "a", "b")}, true).at(0).outcome,
            AllowOutcome::NotSaved);
  EXPECT_TRUE(db.calls.empty());
}

// The already allowed pharmacy 2 is Skipped and pharmacy 3 with no address is Refused, so only
// pharmacy 1's batch is committed.
TEST(AllowPharmacy, SelectAll) {
  RecordingDatabase db;
  const auto results = SetAllPharmaciesAllowed(
      db, Kind(10), {Pharmacy("1", "a", "b"), Pharmacy("2", "a", "b", "1"), Pharmacy("3", "a", "")}, true);
  EXPECT_EQ(results[0].outcome, AllowOutcome::Allowed);
  EXPECT_EQ(results[1].outcome, AllowOutcome::Skipped);
  EXPECT_EQ(results[2].outcome, AllowOutcome::Refused);
  EXPECT_EQ(db.committed, std::vector<std::string>{PharmacyAllow("1", "a", "b", "1")});
}

// Source rows are filled by column name without regard to case (MEDICINENAME fills medicineName)
// and unknown columns such as extra are ignored; the filter code shows up as a goodscode condition
// in the query.
TEST(AllowSource, RowsComeFromTheSourceQueryByColumnName) {
  RecordingDatabase db;
  TTaveloMedicine filter;
  filter.medicineCode = "G001";
  db.answerFn = [](const std::string&) {
    return MakeRows({"medicineCode", "MEDICINENAME", "allowFlag", "extra"}, {{"G001", "阿莫西林", "1", "x"}});
  };
  const auto rows = MedicineSourceRows(db, Kind(3), filter);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].medicineCode, "G001");
  EXPECT_EQ(rows[0].medicineName, "阿莫西林");
  EXPECT_EQ(rows[0].allowFlag, "1");
  ASSERT_EQ(db.Of("query").size(), 1u);
  EXPECT_NE(db.Of("query")[0].sql.find(" and a.goodscode='G001'"), std::string::npos);
  // No adapter, no query.
  RecordingDatabase none;
  // An empty list with no call at all marks the absence of a pharmacy source for this kind.
  EXPECT_TRUE(PharmacySourceRows(none, Kind(3), {}).empty());
  EXPECT_TRUE(none.calls.empty());
}

}  // namespace
}  // namespace tavelo::testing
