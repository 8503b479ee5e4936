/*
 * Builds log-store statements for the catalogue table taveloMedicine, the stock history
 * taveloStock and the pharmacy table taveloPharmacy, in SQL Server or MySQL form. The medicine
 * allow and upload statements add the descriptive fields of kMedicineOptionals only when they are
 * non-blank after Trim, so a partial record leaves stored values in place. Review queries collect
 * their conditions in a FilterClause and append its text after "where 1=1". Every statement is
 * returned as text, and nothing here runs it.
 */
#include "store/LogStoreCatalogue.h"

#include "model/SqlText.h"
#include "store/LogStoreFilter.h"
#include "store/LogStoreValues.h"

namespace tavelo {


namespace {

// The line break placed between the parts of each statement.
const std::string nl = kCrLf;

// Descriptive fields that the allow and upload statements write when given,
// each fitted to its column (size 0: the int column uploadBill).
struct Optional {
  const char* column;
  // A member pointer, read as medicine.*field, so one loop serves every optional column.
  const std::string TTaveloMedicine::*field;
  // The column width passed to TextLiteral; 0 selects IntegerLiteral instead.
  int size;
};
// The array order fixes the column order. Columns and values are built in the same loop, so they
// stay aligned.
const Optional kMedicineOptionals[] = {
    {"medicineName", &TTaveloMedicine::medicineName, 200},
    {"medicineCommonName", &TTaveloMedicine::medicineCommonName, 200},
    {"specification", &TTaveloMedicine::specification, 100},
    {"manufacturer", &TTaveloMedicine::manufacturer, 200},
    {"medicineUnit", &TTaveloMedicine::medicineUnit, 100},
    {"uploadBill", &TTaveloMedicine::uploadBill, 0},
};

std::string OptionalLiteral(const Optional& o, const std::string& value, Dialect d) {
  return o.size > 0 ? store::TextLiteral(value, o.size, d) : store::IntegerLiteral(value, d);
}

}  // namespace

std::string MedicineAllowSql(TTaveloErp erp, TTaveloMedicine medicine) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None) return {};
  std::string columns, values;
  for (const auto& o : kMedicineOptionals) {
    const std::string v = Trim(medicine.*o.field);
    // A blank field is left out of both lists. For example, with only medicineName and uploadBill
    // given, columns becomes ", medicineName , uploadBill " and values gets the text literal and
    // then the integer literal.
    if (v.empty()) continue;
    columns += std::string(", ") + o.column + " ";
    values += ", " + OptionalLiteral(o, v, d);
  }
  const std::string code = Q(medicine.medicineCode, d);
  const std::string allow = Q(medicine.allowFlag, d);
  // SQL Server does the existence test inside one batch. A new row gets the given fields with
  // uploadFlag 0. An existing row only has allowFlag and allowTime changed, and its descriptive
  // columns are kept.
  if (d == Dialect::MsSql) {
    return "if (not exists(select 1 from taveloMedicine where medicineCode = " + code + " )) " + nl + "begin" + nl +
           "  insert into [taveloMedicine]([medicineCode]" + columns + ", [allowFlag], [allowTime], [uploadFlag]) " +
           nl + "    values(" + code + values + "," + allow + "    , getdate(), 0) " + nl + "end else " + nl +
           "begin" + nl + "  update [taveloMedicine] set [allowTime]=getdate(), " + nl + "    [allowFlag] =" + allow +
           nl + "  where medicineCode = " + code + nl + "end;" + nl;
  }
  // MySQL gets one statement per call, chosen by the step. Any other step gives the empty text.
  if (erp.prepareStep == "1") return " select medicineCode from taveloMedicine where medicineCode = " + code + "; ";
  if (erp.prepareStep == "101")
    return " update taveloMedicine set allowTime=sysdate(),allowFlag =" + allow + " where medicineCode = " + code +
           "; ";
  if (erp.prepareStep == "201")
    return " insert into taveloMedicine(medicineCode " + columns + ", allowFlag, allowTime, uploadFlag) " + nl +
           "    values(" + code + values + "," + allow + "    , sysdate(), 0); " + nl;
  return {};
}

std::string MedicineUploadedSql(TTaveloErp erp, TTaveloMedicine medicine) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None) return {};
  std::string sets;
  for (const auto& o : kMedicineOptionals) {
    const std::string v = Trim(medicine.*o.field);
    if (!v.empty()) sets += std::string(", ") + o.column + " = " + OptionalLiteral(o, v, d);
  }
  const std::string head = d == Dialect::MsSql
                               ? " update [taveloMedicine] set [uploadTime]=getdate() " + nl + "   , [uploadFlag] ="
                               : " update taveloMedicine set uploadTime=sysdate() " + nl + "   , uploadFlag =";
  // uploadFlag comes from the record and uploadTime is the server clock. sets starts with ", ", so
  // the optional columns continue the same set list before the where clause.
  return head + Q(medicine.uploadFlag, d) + nl + sets + "  where medicineCode = " + Q(medicine.medicineCode, d) + nl;
}

std::string MedicineLogQuerySql(TTaveloErp erp, TTaveloMedicine filter) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None) return {};
  // Each condition begins with " and", which the fixed "where 1=1" makes valid in any position.
  // The name filter is given two prefixes so it can match either the trade name or the common
  // name.
  FilterClause f(d);
  f.Exact(" and a.medicineCode=", filter.medicineCode);
  f.LikeAny({" and (a.medicineName like ", "      or a.medicineCommonName like "}, filter.medicineName);
  f.Like(" and a.manufacturer like ", filter.manufacturer);
  f.Exact(" and a.allowFlag = ", filter.allowFlag);
  f.Exact(" and a.uploadFlag = ", filter.uploadFlag);
  // Entries never uploaded first (their time counts as a century ahead).
  const char* order = d == Dialect::MsSql
                          ? " order by isnull(a.uploadTime, dateadd(yy,100,getdate())) desc, a.medicineCode "
                          : " order by ifnull(a.uploadTime, DATE_ADD(SYSDATE(),INTERVAL 100 year)) desc, a.medicineCode ";
  return " SELECT a.medicineId, a.medicineCode, a.medicineName, a.medicineCommonName, a.specification, " + nl +
         "   a.manufacturer, a.medicineUnit, a.allowFlag, a.allowTime, a.uploadFlag, a.uploadTime, a.uploadNote, "
         "a.uploadBill " +
         nl + " from taveloMedicine as a where 1=1 " + nl + f.Text() + nl + order;
}

std::string StockLogInsertSql(TTaveloErp erp, TTaveloStock stock) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None) return {};
  // The code is fitted to 100 characters and the quantity to decimal(18,4). The row is written
  // with uploadFlag 1, the server time and an empty note, so every stock entry is logged as
  // already uploaded.
  const std::string values = "    values(" + store::TextLiteral(stock.medicineCode, 100, d) + "," +
                             store::DecimalLiteral(stock.stockQuantity, 18, 4, d);
  if (d == Dialect::MsSql)
    return "  insert into [taveloStock]([medicineCode], [stockQuantity], [uploadFlag], [uploadTime], [uploadNote]) " +
           nl + values + "    , 1, getdate(), '') " + nl;
  return "  insert into taveloStock(medicineCode, stockQuantity, uploadFlag, uploadTime, uploadNote) " + nl + values +
         "    , 1, sysdate(), '') " + nl;
}

std::string StockLogQuerySql(TTaveloErp erp, TTaveloStock filter) {
  const Dialect d = DialectOf(erp.dbType);
  if (d == Dialect::None) return {};
  FilterClause f(d);
  f.Exact(" and a.medicineCode=", filter.medicineCode);
  f.LikeAny({" and (b.medicineName like ", "      or b.medicineCommonName like "}, filter.medicineName);
  f.Like(" and b.manufacturer like ", filter.manufacturer);
  store::UploadDayFilter(f, d, filter.uploadTime);
  // The inner join takes the names and manufacturer from the catalogue, so stock rows whose code
  // has no taveloMedicine row are not listed. On SQL Server both tables are read with nolock.
  const char* from = d == Dialect::MsSql ? " from taveloStock a with(nolock) inner join taveloMedicine b with(nolock) "
                                           "on b.medicineCode=a.medicineCode  where 1=1 "
                                         : " from taveloStock a inner join taveloMedicine b "
                                           "on b.medicineCode=a.medicineCode  where 1=1 ";
  return " SELECT a.stockId, a.medicineCode, b.medicineName, b.medicineCommonName, b.specification, " + nl +
         "   b.manufacturer, b.medicineUnit, a.stockQuantity, a.uploadFlag, a.uploadTime, a.uploadNote " + nl + from +
         f.Text() + nl + " order by a.uploadTime desc ";
}

std::string PharmacyAllowSql(TTaveloErp erp, TTaveloPharmacy pharmacy) {
  const Dialect d = DialectOf(erp.dbType);
  // Only SQL Server gets a statement; every other dialect, MySQL included, gives the empty text.
  if (d != Dialect::MsSql) return {};
  const std::string code = Q(pharmacy.pharmacyCode, d);
  const std::string allow = Q(pharmacy.allowFlag, d);
  // The insert fits the name to 100 characters and the address to 300. The update branch changes
  // only allowFlag and allowTime, as in the medicine statement.
  return "if (not exists(select 1 from taveloPharmacy where pharmacyCode = " + code + " )) " + nl + "begin" + nl +
         "  insert into [taveloPharmacy]([pharmacyCode], [pharmacyName], [pharmacyAddress], [allowFlag], [allowTime], "
         "[uploadFlag]) " +
         nl + "    values(" + code + "," + store::TextLiteral(pharmacy.pharmacyName, 100, d) + "," +
         store::TextLiteral(pharmacy.pharmacyAddress, 300, d) +
         "    ," + allow + ", getdate(), 0) " + nl + "end else " + nl + "begin" + nl +
         "  update [taveloPharmacy] set [allowTime]=getdate(), " + nl + "    [allowFlag] =" + allow + nl +
         "  where pharmacyCode = " + code + nl + "end;" + nl;
}

std::string PharmacyUploadedSql(TTaveloErp erp, TTaveloPharmacy pharmacy) {
  const Dialect d = DialectOf(erp.dbType);
  if (d != Dialect::MsSql) return {};
  std::string sql = " update [taveloPharmacy] set [uploadTime]=getdate() " + nl + "   , [uploadFlag] =" +
                    Q(pharmacy.uploadFlag, d) + nl;
  // Name and address are trimmed and written only when non-blank, so an empty value keeps the
  // stored one.
  const std::string name = Trim(pharmacy.pharmacyName), address = Trim(pharmacy.pharmacyAddress);
  if (!name.empty()) sql += ", [pharmacyName] = " + store::TextLiteral(name, 100, d);
  if (!address.empty()) sql += ", [pharmacyAddress] = " + store::TextLiteral(address, 300, d);
  return sql + "  where pharmacyCode = " + Q(pharmacy.pharmacyCode, d) + nl;
}

std::string PharmacyLogQuerySql(TTaveloErp erp, TTaveloPharmacy filter) {
  const Dialect d = DialectOf(erp.dbType);
  if (d != Dialect::MsSql) return {};
  FilterClause f(d);
  f.Exact(" and a.pharmacyCode=", filter.pharmacyCode);
  f.Like(" and a.pharmacyName like ", filter.pharmacyName);
  f.Like(" and a.pharmacyAddress like ", filter.pharmacyAddress);
  f.Exact(" and a.allowFlag= ", filter.allowFlag);
  f.Exact(" and a.uploadFlag= ", filter.uploadFlag);
  store::UploadDayFilter(f, d, filter.uploadTime);
  // Unlike the medicine query, these rows are ordered by uploadTime alone, newest first.
  return " SELECT a.pharmacyId, a.pharmacyCode, a.pharmacyName, a.pharmacyAddress,     a.allowFlag, a.allowTime, "
         "a.uploadFlag, a.uploadTime, a.uploadNote " +
         nl + " from taveloPharmacy a with(nolock)  where 1=1 " + f.Text() + nl + " order by a.uploadTime desc ";
}

}  // namespace tavelo
