/*
 * Checks the SQL builders for the local log tables of medicines, stock and pharmacies, in the SQL
 * Server and MySQL dialects. Each test feeds records through the builder and compares the exact
 * text, showing which fields are trimmed, which blanks drop a column or filter, and how quotes and
 * backslashes are escaped per dialect. MySQL writes go step by step through the prepare step, and
 * pharmacy statements exist only for SQL Server. An unknown kind gives an empty string from every
 * builder.
 */
#include <gtest/gtest.h>

#include "store/LogStoreCatalogue.h"

namespace tavelo {
namespace {

// Every builder separates its lines with CRLF, so expected texts are assembled from this piece.
const std::string nl = "\r\n";

TTaveloErp Kind(const char* dbType, const char* step = "") {
  TTaveloErp e;
  e.dbType = dbType;
  e.prepareStep = step;
  return e;
}

struct Case {
  std::string name;
  std::string actual;
  std::string expected;
};

// The case name is printed with any mismatch, because one call checks many builders.
void Check(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TTaveloMedicine Medicine(const char* code, const char* allow) {
  TTaveloMedicine m;
  m.medicineCode = code;
  m.allowFlag = allow;
  return m;
}

// The padded code, the blank common name and the quote plus backslash in the manufacturer cover
// trimming, column omission and escaping all at once.
TTaveloMedicine Described() {
  TTaveloMedicine m = Medicine(" A01 ", "1");
  m.medicineName = " 阿莫西林 ";
  m.medicineCommonName = "   ";  // blanks only: not given
  m.specification = "0.25g*24";
  m.manufacturer = "O'Brien \\ Co";
  m.medicineUnit = "盒";
  m.uploadBill = "1";
  return m;
}

TEST(MedicineAllowSql, SqlServerBatch) {
  const std::string msHead = "if (not exists(select 1 from taveloMedicine where medicineCode = ";
  // The columns and values are spliced into the insert only, while the update branch changes just
  // the allow flag and time.
  auto batch = [&](const std::string& code, const std::string& columns, const std::string& values,
                   const std::string& allow) {
    return msHead + code + " )) " + nl + "begin" + nl + "  insert into [taveloMedicine]([medicineCode]" + columns +
           ", [allowFlag], [allowTime], [uploadFlag]) " + nl + "    values(" + code + values + "," + allow +
           "    , getdate(), 0) " + nl + "end else " + nl + "begin" + nl +
           "  update [taveloMedicine] set [allowTime]=getdate(), " + nl + "    [allowFlag] =" + allow + nl +
           "  where medicineCode = " + code + nl + "end;" + nl;
  };
  // The blank common name drops out of the column list, and the empty specification-free "bare"
  // record lists no descriptive column at all.
  Check({
      {"bare", MedicineAllowSql(Kind("mssql2000"), Medicine("A01", "0")), batch("'A01'", "", "", "'0'")},
      // The code stays untrimmed; descriptive values are trimmed; the
      // backslash is plain text for SQL Server.
      {"described", MedicineAllowSql(Kind("mssql2008"), Described()),
       batch("' A01 '", ", medicineName , specification , manufacturer , medicineUnit , uploadBill ",
             ", '阿莫西林', '0.25g*24', 'O''Brien \\ Co', '盒', '1'", "'1'")},
  });
}

TEST(MedicineAllowSql, MySqlSteps) {
  // Step 1 checks existence, 101 updates the allow flag and 201 inserts. For MySQL the
  // manufacturer's backslash is doubled (four characters in the C++ literal).
  Check({
      {"1", MedicineAllowSql(Kind("mysql-odbc", "1"), Described()),
       " select medicineCode from taveloMedicine where medicineCode = ' A01 '; "},
      {"101", MedicineAllowSql(Kind("mysql-odbc", "101"), Medicine("A'1", "0")),
       " update taveloMedicine set allowTime=sysdate(),allowFlag ='0' where medicineCode = 'A''1'; "},
      {"201", MedicineAllowSql(Kind("mysql-odbc", "201"), Described()),
       " insert into taveloMedicine(medicineCode , medicineName , specification , manufacturer , medicineUnit , "
       "uploadBill , allowFlag, allowTime, uploadFlag) " +
           nl + "    values(' A01 ', '阿莫西林', '0.25g*24', 'O''Brien \\\\ Co', '盒', '1','1'    , sysdate(), 0); " +
           nl},
      {"201 bare", MedicineAllowSql(Kind("mysql-odbc", "201"), Medicine("A\\", "1")),
       " insert into taveloMedicine(medicineCode , allowFlag, allowTime, uploadFlag) " + nl +
           "    values('A\\\\','1'    , sysdate(), 0); " + nl},
      {"no step", MedicineAllowSql(Kind("mysql-odbc", ""), Described()), ""},
      {"step 2", MedicineAllowSql(Kind("mysql-odbc", "2"), Described()), ""},
      {"unknown kind", MedicineAllowSql(Kind("db2", "1"), Described()), ""},
  });
}

TEST(MedicineUploadedSql, BothDialects) {
  TTaveloMedicine m = Described();
  m.uploadFlag = "1";
  // A record with only code and flag gives an update with no descriptive assignments, just the
  // flag and time.
  TTaveloMedicine bare = Medicine("B7", "");
  bare.uploadFlag = "1";
  Check({
      {"ms", MedicineUploadedSql(Kind("mssql2000"), m),
       " update [taveloMedicine] set [uploadTime]=getdate() " + nl + "   , [uploadFlag] ='1'" + nl +
           ", medicineName = '阿莫西林', specification = '0.25g*24', manufacturer = 'O''Brien \\ Co', medicineUnit = "
           "'盒', uploadBill = '1'" +
           "  where medicineCode = ' A01 '" + nl},
      {"ms bare", MedicineUploadedSql(Kind("mssql2000"), bare),
       " update [taveloMedicine] set [uploadTime]=getdate() " + nl + "   , [uploadFlag] ='1'" + nl +
           "  where medicineCode = 'B7'" + nl},
      {"my", MedicineUploadedSql(Kind("mysql-odbc"), m),
       " update taveloMedicine set uploadTime=sysdate() " + nl + "   , uploadFlag ='1'" + nl +
           ", medicineName = '阿莫西林', specification = '0.25g*24', manufacturer = 'O''Brien \\\\ Co', medicineUnit = "
           "'盒', uploadBill = '1'" +
           "  where medicineCode = ' A01 '" + nl},
      {"none", MedicineUploadedSql(Kind(""), m), ""},
  });
}

TEST(MedicineLogQuerySql, FiltersAndOrders) {
  const std::string head = " SELECT a.medicineId, a.medicineCode, a.medicineName, a.medicineCommonName, a.specification, " +
                           nl +
                           "   a.manufacturer, a.medicineUnit, a.allowFlag, a.allowTime, a.uploadFlag, a.uploadTime, "
                           "a.uploadNote, a.uploadBill " +
                           nl + " from taveloMedicine as a where 1=1 " + nl;
  // Descending order with a missing upload time replaced by a date 100 years ahead puts
  // never-uploaded rows first, then sorts by code.
  const std::string msOrder = " order by isnull(a.uploadTime, dateadd(yy,100,getdate())) desc, a.medicineCode ";
  const std::string myOrder = " order by ifnull(a.uploadTime, DATE_ADD(SYSDATE(),INTERVAL 100 year)) desc, a.medicineCode ";
  TTaveloMedicine all;
  all.medicineCode = " A01 ";
  all.medicineName = " O'Brien ";
  all.manufacturer = "50%";
  all.allowFlag = "1";
  all.uploadFlag = " 0 ";
  // The code and flags are trimmed and compared exactly. The name matches either name column by
  // LIKE, while the '%' in "50%" is not escaped and gives '%50%%'.
  const std::string clauses = " and a.medicineCode='A01'" + std::string(" and (a.medicineName like '%O''Brien%'") +
                              "      or a.medicineCommonName like '%O''Brien%')" +
                              " and a.manufacturer like '%50%%'" + " and a.allowFlag = '1'" +
                              " and a.uploadFlag = '0'";
  // Fields of only whitespace, including a tab, add no filter, so the text equals the empty-record
  // query.
  TTaveloMedicine blanks;
  blanks.medicineCode = "  ";
  blanks.medicineName = "\t";
  blanks.allowFlag = " ";
  TTaveloMedicine backslash;
  backslash.medicineName = "a\\";
  // In MySQL "a\" turns into four backslashes inside the string literal, which is two in the
  // pattern, and LIKE reads those as one literal backslash.
  Check({
      {"empty ms", MedicineLogQuerySql(Kind("mssql2000"), {}), head + nl + msOrder},
      {"blanks my", MedicineLogQuerySql(Kind("mysql-odbc"), blanks), head + nl + myOrder},
      {"all ms", MedicineLogQuerySql(Kind("mssql2005"), all), head + clauses + nl + msOrder},
      {"all my", MedicineLogQuerySql(Kind("mysql-odbc"), all), head + clauses + nl + myOrder},
      {"backslash ms", MedicineLogQuerySql(Kind("mssql2000"), backslash),
       head + " and (a.medicineName like '%a\\%'      or a.medicineCommonName like '%a\\%')" + nl + msOrder},
      {"backslash my", MedicineLogQuerySql(Kind("mysql-odbc"), backslash),
       // A typed backslash matches itself inside the MySQL LIKE pattern too.
       head + " and (a.medicineName like '%a\\\\\\\\%'      or a.medicineCommonName like '%a\\\\\\\\%')" + nl +
           myOrder},
      {"none", MedicineLogQuerySql(Kind("access"), all), ""},
  });
}

TEST(StockLogInsertSql, BothDialects) {
  TTaveloStock s;
  s.medicineCode = " A01 ";
  s.stockQuantity = "12.5";
  s.uploadFlag = "0";  // ignored: log rows are always uploaded
  // Quantity goes in as quoted text exactly as given, and the code keeps its spaces.
  Check({
      {"ms", StockLogInsertSql(Kind("mssql2000"), s),
       "  insert into [taveloStock]([medicineCode], [stockQuantity], [uploadFlag], [uploadTime], [uploadNote]) " + nl +
           "    values(' A01 ','12.5'    , 1, getdate(), '') " + nl},
      {"my", StockLogInsertSql(Kind("mysql-odbc"), s),
       "  insert into taveloStock(medicineCode, stockQuantity, uploadFlag, uploadTime, uploadNote) " + nl +
           "    values(' A01 ','12.5'    , 1, sysdate(), '') " + nl},
      {"none", StockLogInsertSql(Kind(""), s), ""},
  });
}

TEST(StockLogQuerySql, FiltersBothDialects) {
  const std::string cols = " SELECT a.stockId, a.medicineCode, b.medicineName, b.medicineCommonName, b.specification, " +
                           nl +
                           "   b.manufacturer, b.medicineUnit, a.stockQuantity, a.uploadFlag, a.uploadTime, "
                           "a.uploadNote " +
                           nl;
  // SQL Server reads both tables with nolock hints; the MySQL form joins the same tables without
  // them.
  const std::string msFrom =
      " from taveloStock a with(nolock) inner join taveloMedicine b with(nolock) on b.medicineCode=a.medicineCode  "
      "where 1=1 ";
  const std::string myFrom = " from taveloStock a inner join taveloMedicine b on b.medicineCode=a.medicineCode  where 1=1 ";
  const std::string order = nl + " order by a.uploadTime desc ";
  TTaveloStock f;
  f.medicineCode = "A01 ";
  f.medicineName = "阿莫";
  f.manufacturer = " x ";
  f.uploadTime = "2020-05-01";
  const std::string clauses = " and a.medicineCode='A01' and (b.medicineName like '%阿莫%'      or "
                              "b.medicineCommonName like '%阿莫%') and b.manufacturer like '%x%'";
  // A date with a leading space takes the other comparison: the day as text via
  // convert(varchar(10), ..., 120), rather than a datetime conversion.
  TTaveloStock day;
  day.uploadTime = " 2020-05-01";  // compared as given
  // In MySQL the upload time is compared directly against the given text, with no conversion.
  Check({
      {"empty ms", StockLogQuerySql(Kind("mssql2000"), {}), cols + msFrom + order},
      {"empty my", StockLogQuerySql(Kind("mysql-odbc"), {}), cols + myFrom + order},
      {"all ms", StockLogQuerySql(Kind("mssql2000"), f),
       cols + msFrom + clauses + " and a.uploadTime >= convert(datetime, '2020-05-01', 120)" + order},
      {"all my", StockLogQuerySql(Kind("mysql-odbc"), f),
       cols + myFrom + clauses + " and a.uploadTime >= '2020-05-01'" + order},
      {"day untrimmed", StockLogQuerySql(Kind("mssql2000"), day),
       cols + msFrom + " and convert(varchar(10), a.uploadTime, 120) >= ' 2020-05-01'" + order},
      {"none", StockLogQuerySql(Kind(""), f), ""},
  });
}

TTaveloPharmacy Pharmacy(const char* code, const char* name, const char* address, const char* allow,
                         const char* upload = "") {
  TTaveloPharmacy p;
  p.pharmacyCode = code;
  p.pharmacyName = name;
  p.pharmacyAddress = address;
  p.allowFlag = allow;
  p.uploadFlag = upload;
  return p;
}

TEST(PharmacyBuilders, SqlServerOnly) {
  // The allow batch keeps the name's spaces, while the uploaded update trims it. An empty address
  // is left out of the update.
  const TTaveloPharmacy p = Pharmacy(" C01 ", " 仁心'药房 ", "", "1", "1");
  Check({
      {"allow", PharmacyAllowSql(Kind("mssql2000"), p),
       "if (not exists(select 1 from taveloPharmacy where pharmacyCode = ' C01 ' )) " + nl + "begin" + nl +
           "  insert into [taveloPharmacy]([pharmacyCode], [pharmacyName], [pharmacyAddress], [allowFlag], "
           "[allowTime], [uploadFlag]) " +
           nl + "    values(' C01 ',' 仁心''药房 ',''    ,'1', getdate(), 0) " + nl + "end else " + nl + "begin" +
           nl + "  update [taveloPharmacy] set [allowTime]=getdate(), " + nl + "    [allowFlag] ='1'" + nl +
           "  where pharmacyCode = ' C01 '" + nl + "end;" + nl},
      {"uploaded, no address", PharmacyUploadedSql(Kind("mssql2000"), p),
       " update [taveloPharmacy] set [uploadTime]=getdate() " + nl + "   , [uploadFlag] ='1'" + nl +
           ", [pharmacyName] = '仁心''药房'" + "  where pharmacyCode = ' C01 '" + nl},
      {"uploaded, both", PharmacyUploadedSql(Kind("mssql2000"), Pharmacy("C", "N", " 路 1 ", "", "1")),
       " update [taveloPharmacy] set [uploadTime]=getdate() " + nl + "   , [uploadFlag] ='1'" + nl +
           ", [pharmacyName] = 'N', [pharmacyAddress] = '路 1'" + "  where pharmacyCode = 'C'" + nl},
      {"allow my", PharmacyAllowSql(Kind("mysql-odbc"), p), ""},
      {"uploaded my", PharmacyUploadedSql(Kind("mysql-odbc"), p), ""},
      {"query my", PharmacyLogQuerySql(Kind("mysql-odbc"), p), ""},
      {"query none", PharmacyLogQuerySql(Kind(""), p), ""},
  });
}

TEST(PharmacyLogQuerySql, Filters) {
  const std::string head = " SELECT a.pharmacyId, a.pharmacyCode, a.pharmacyName, a.pharmacyAddress,     "
                           "a.allowFlag, a.allowTime, a.uploadFlag, a.uploadTime, a.uploadNote " +
                           nl + " from taveloPharmacy a with(nolock)  where 1=1 ";
  const std::string order = nl + " order by a.uploadTime desc ";
  // The code is trimmed for an exact match, name and address are matched with LIKE, and the two
  // flags are compared as given.
  TTaveloPharmacy f = Pharmacy(" C01 ", "仁心", "路", "1", "0");
  f.uploadTime = "2020-05-01";
  Check({
      {"empty", PharmacyLogQuerySql(Kind("mssql2000"), {}), head + order},
      {"all", PharmacyLogQuerySql(Kind("mssql2000"), f),
       head + " and a.pharmacyCode='C01' and a.pharmacyName like '%仁心%' and a.pharmacyAddress like '%路%'" +
           " and a.allowFlag= '1' and a.uploadFlag= '0'" +
           " and a.uploadTime >= convert(datetime, '2020-05-01', 120)" + order},
  });
}

}  // namespace
}  // namespace tavelo
