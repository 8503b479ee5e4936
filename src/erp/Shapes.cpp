/*
 * Builds SQL Server statement text from the fragments adapters pass: select lists, header, item
 * and mark statements, and batches that add or set the taveloFlag/taveloTime tracking columns.
 * Each builder concatenates fragments as given, adding only fixed keywords and CRLF separators,
 * and passes keys, upload flags and start dates through Escape for the MS SQL dialect. Mark and
 * retire statements update the tracking columns that the prepare batch adds when missing. Column
 * helpers return expression text, which the column-set builders place under fixed output names.
 */
#include "erp/Shapes.h"

#include "model/SqlText.h"

namespace tavelo::erp {

namespace {

// The separator goes only between parts: one part yields itself and an empty list yields "".
std::string JoinLines(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += kCrLf;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Neither expr nor name is quoted; e.g. {"0","stockId"} and {"b.medicineCode","medicineCode"} give
// "0 as stockId, b.medicineCode as medicineCode".
std::string ColumnList(const std::vector<Column>& columns) {
  std::string out;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) out += ", ";
    out += columns[i].expr + " as " + columns[i].name;
  }
  return out;
}

std::string SelectSql(const std::vector<Column>& columns, const std::vector<std::string>& from,
                      std::string_view whereHead, const FilterClause& filters, std::string_view groupBy,
                      std::string_view orderBy) {
  // Unlike HeaderSql no " from " is added here: the caller's first from fragment carries the
  // keyword.
  std::string sql = "SELECT " + ColumnList(columns) + kCrLf;
  sql += JoinLines(from) + kCrLf;
  // Filter text follows whereHead directly, so whereHead must end in a condition such as "where 1
  // = 1 " that the filters' leading " and ..." can extend.
  sql += std::string(whereHead) + filters.Text() + kCrLf;
  // Only groupBy is optional; orderBy always gets its own line.
  if (!groupBy.empty()) sql += std::string(groupBy) + kCrLf;
  sql += std::string(orderBy) + kCrLf;
  return sql;
}

std::string RowLimit(int topCount) {
  // Zero and negative counts both mean no limit; e.g. 50 gives " top 50 ".
  if (topCount <= 0) return "";
  return " top " + std::to_string(topCount) + " ";
}

std::string HeaderSql(int topCount, const std::vector<Column>& columns, const std::vector<std::string>& from,
                      std::string_view where, std::string_view orderBy) {
  std::string sql = " select " + RowLimit(topCount) + ColumnList(columns) + kCrLf;
  sql += " from " + JoinLines(from) + kCrLf;
  // The keyword is always emitted, so callers must pass a non-empty where.
  sql += " where " + std::string(where) + kCrLf;
  sql += " " + std::string(orderBy) + kCrLf;
  return sql;
}

std::string ItemSql(const std::vector<Column>& columns, const std::vector<std::string>& from,
                    std::string_view keyTest, std::string_view key, std::string_view tail, std::string_view orderBy) {
  std::string sql = " select " + ColumnList(columns) + kCrLf;
  sql += " from " + JoinLines(from) + kCrLf;
  // Only the key is escaped; e.g. keyTest " where b.[danhao] = '", key A'1 and tail "' and ..."
  // give " where b.[danhao] = 'A''1' and ...".
  sql += std::string(keyTest) + Escape(key, Dialect::MsSql) + std::string(tail) + kCrLf;
  sql += std::string(orderBy) + kCrLf;
  return sql;
}

std::string MarkSql(std::string_view table, std::string_view uploadFlag, std::string_view predicate,
                    std::string_view key) {
  // Only rows still unmarked (taveloFlag null or 0) are updated, so repeating a mark after it set
  // a nonzero flag changes nothing.
  std::string sql = " update [" + std::string(table) + "] set [taveloFlag]='" + Escape(uploadFlag, Dialect::MsSql);
  sql += "', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 ";
  // The predicate must start with its own "and" and end with the opening quote; the closing quote
  // is added here.
  sql += std::string(predicate) + Escape(key, Dialect::MsSql) + "' " + kCrLf;
  return sql;
}

namespace {

// xtype 'U' limits the test to user tables, so a missing table skips its whole block.
std::string TableExists(const std::string& table) {
  return "if (exists(select 1 from sysObjects where name = '" + table + "' and xtype='U'))";
}

// Columns are added as nullable, so existing rows read null, which the isnull(...,0)=0 tests treat
// as unmarked.
std::string AddColumnIfMissing(const std::string& table, const char* column, const char* type) {
  return JoinLines({
      "if (not exists(select 1 from sysColumns where id = Object_id('" + table + "') and name = '" + column + "'))",
      "begin",
      "alter table [" + table + "] add [" + column + "] [" + type + "] NULL",
      "end;",
  });
}

}  // namespace

// Each table gets its own if-exists block, and the not-exists column checks make a rerun add
// nothing.
std::string PrepareBlocks(const std::vector<std::string>& tables) {
  std::string sql;
  for (const auto& table : tables) {
    sql += JoinLines({TableExists(table), "begin", AddColumnIfMissing(table, "taveloFlag", "int"),
                      AddColumnIfMissing(table, "taveloTime", "datetime"), "end;"});
    sql += kCrLf;
  }
  return sql;
}

std::string RetireBlocks(const std::vector<RetireTable>& tables, std::string_view startDate) {
  const std::string head = "update [";
  const std::string dateTest = "and convert(varchar(10), ";
  std::string sql;
  for (const auto& t : tables) {
    // Retired rows get -1, which is nonzero, so later marks and the headers'
    // isnull(taveloFlag,0)=0 filters skip them.
    const std::string set = head + t.table + "] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0";
    // varchar(10) with style 120 keeps yyyy-mm-dd, compared as text against startDate, so
    // startDate must be in that same form.
    const std::string date =
        dateTest + t.dateColumn + ", 120) < '" + Escape(startDate, Dialect::MsSql) + "' ";
    std::vector<std::string> lines = {TableExists(t.table), "begin"};
    // With no predicates, one update carries the date test alone; otherwise each predicate gets
    // its own update, e.g. {"flag=1"} gives "... =0 and flag=1 and convert(...) < '...'".
    if (t.predicates.empty()) lines.push_back(set + " " + date);
    for (const auto& p : t.predicates) lines.push_back(set + " and " + p + " " + date);
    lines.push_back("end;");
    sql += JoinLines(lines) + kCrLf;
  }
  return sql;
}

std::string DateText(std::string_view column) {
  // Style 120 gives "yyyy-mm-dd hh:mi:ss", exactly 19 characters.
  return "convert(varchar(19), " + std::string(column) + ", 120)";
}

std::string OptionalDate(std::string_view column) {
  // A null column reads as '' rather than null.
  return "(case when " + std::string(column) + " is null then '' else " + DateText(column) + " end)";
}

std::string SexCode(std::string_view column, std::string_view male, std::string_view female) {
  // isnull turns null into '' first; any other value matching neither literal becomes 3.
  return "(case isnull(" + std::string(column) + ", '') when '' then '' when " + std::string(male) +
         " then 1 when " + std::string(female) + " then 2 else 3 end)";
}

std::string AgeFrom(std::string_view birthday) {
  const std::string b(birthday);
  // DATEDIFF(yy) counts year boundaries crossed, so the age can be one more than completed years;
  // the result is text.
  return "(case when " + b + " is null then '' else cast(DATEDIFF(yy, " + b + ", getdate()) as varchar(30)) end)";
}

std::vector<Column> MedicineColumns(std::string_view code, std::string_view name, std::string_view commonName,
                                    std::string_view specification, std::string_view manufacturer,
                                    std::string_view unit, std::string_view uploadNote) {
  // medicineId and the flag columns always come from alias b, so the caller must join
  // taveloMedicine as b; null flags read as 0.
  return {
      {"b.medicineId", "medicineId"},
      {std::string(code), "medicineCode"},
      {std::string(name), "medicineName"},
      {std::string(commonName), "medicineCommonName"},
      {std::string(specification), "specification"},
      {std::string(manufacturer), "manufacturer"},
      {std::string(unit), "medicineUnit"},
      {"isnull(b.allowFlag, 0)", "allowFlag"},
      {"b.allowTime", "allowTime"},
      {"isnull(b.uploadFlag,0)", "uploadFlag"},
      {"b.uploadTime", "uploadTime"},
      {std::string(uploadNote), "uploadNote"},
      {"b.uploadBill", "uploadBill"},
  };
}

void AddMedicineFlagFilters(FilterClause& filters, std::string_view allowFlag, std::string_view uploadFlag,
                            std::string_view uploadBill) {
  // Exact adds nothing for a blank value, so unset flags do not filter.
  filters.Exact(" and b.[allowFlag] = ", allowFlag);
  filters.Exact(" and b.[uploadFlag] = ", uploadFlag);
  filters.Exact(" and isnull(b.[uploadBill],0) = ", uploadBill);
}

std::vector<Column> StockColumns(std::string_view quantity) {
  // Stock rows carry no id or upload state: those columns are constants.
  return {
      {"0", "stockId"},
      {"b.medicineCode", "medicineCode"},
      {"b.medicineName", "medicineName"},
      {"b.medicineCommonName", "medicineCommonName"},
      {"b.specification", "specification"},
      {"b.manufacturer", "manufacturer"},
      {"b.medicineUnit", "medicineUnit"},
      {std::string(quantity), "stockQuantity"},
      {"0", "uploadFlag"},
      {"null", "uploadTime"},
      {"''", "uploadNote"},
  };
}

FilterClause StockFilters(std::string_view medicineCode, std::string_view medicineName,
                          std::string_view manufacturer) {
  FilterClause f;
  f.Exact(" and b.[medicineCode]=", medicineCode);
  // The name matches either medicineName or medicineCommonName through the parenthesised or that
  // LikeAny builds.
  f.LikeAny({" and (b.[medicineName] like ", "      or b.[medicineCommonName] like "}, medicineName);
  f.Like(" and b.[manufacturer] like ", manufacturer);
  return f;
}

std::vector<Column> StockHeaderColumns(std::string_view idName, std::string_view idExpr,
                                       std::string_view sourceOrderCode, std::string_view orderTime,
                                       std::string_view orderAmount, std::string_view couponAmount,
                                       std::string_view payAmount) {
  // idName becomes the output name and idExpr its expression.
  return {
      {std::string(idExpr), std::string(idName)},
      {std::string(sourceOrderCode), "sourceOrderCode"},
      {std::string(orderTime), "orderTime"},
      {std::string(orderAmount), "orderAmount"},
      {std::string(couponAmount), "couponAmount"},
      {std::string(payAmount), "payAmount"},
  };
}

std::vector<Column> SaleHeaderColumns(const SaleHeader& h) {
  // Fields left at their struct defaults yield 0 for the id and '' for pharmacy and patient
  // columns.
  return {
      {h.id, h.idName},
      {h.sourceOrderCode, "sourceOrderCode"},
      {h.pharmacyCode, "pharmacyCode"},
      {h.pharmacyName, "pharmacyName"},
      {h.orderTime, "orderTime"},
      {h.orderAmount, "orderAmount"},
      {h.couponAmount, "couponAmount"},
      {h.payAmount, "payAmount"},
      {h.patientMobile, "patientMobile"},
      {h.patientName, "patientName"},
      {h.patientSex, "patientSex"},
      {h.patientAge, "patientAge"},
  };
}

std::vector<Column> ItemColumns(const ItemLine& line) {
  // unitName repeats c.medicineUnit; callers must alias the log row as c.
  return {
      {line.itemNo, "itemNo"},
      {"c.medicineCode", "medicineCode"},
      {"c.medicineName", "medicineName"},
      {"c.medicineCommonName", "medicineCommonName"},
      {"c.specification", "specification"},
      {"c.manufacturer", "manufacturer"},
      {"c.medicineUnit", "medicineUnit"},
      {line.quantity, "quantity"},
      {"c.medicineUnit", "unitName"},
      {line.unitPrice, "unitPrice"},
      {line.totalPrice, "totalPrice"},
      {line.batchNumber, "batchNumber"},
      {line.productionDate, "productionDate"},
      {line.expiringDate, "expiringDate"},
  };
}

std::string FlowRowKey(std::string_view alias, std::string_view numberColumn) {
  const std::string a(alias), n(numberColumn);
  // Example with alias "a." and column billno: billno 'X1' and flow_id 7 give "X1-7"; null or
  // empty billno gives "7".
  return "(case isnull(" + a + n + ", '') when '' then cast(" + a + "flow_id as varchar(100)) else " + a + "[" + n +
         "]+'-'+cast(" + a + "flow_id as varchar(100)) end)";
}

}  // namespace tavelo::erp
