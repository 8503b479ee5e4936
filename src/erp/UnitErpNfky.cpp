/*
 * Builds the MySQL statements for the nfky adapter, assembling most of the text here with its own
 * Select, Items and date helpers. Setup checks for and adds columns by step number, and retirement
 * updates only rows not yet marked. Purchase receipts and returns are described by two Purchase
 * records, and retail sales and returns by a status letter and a negate switch. Header queries
 * pass a.id and append a limit clause. Line queries are keyed by the document's stockInId,
 * stockOutId, saleOrderId or saleOrderReturnedId, while mark updates match billNo against
 * sourceOrderCode. User values pass through Esc or a MySQL-dialect FilterClause before being
 * spliced in.
 */
#include "erp/UnitErpNfky.h"

#include "erp/Shapes.h"
#include "model/SqlText.h"

namespace tavelo::UnitErpNfky {

namespace {

using namespace tavelo::erp;

const std::string nl = kCrLf;

// Every user value spliced into the hand-built statements below goes through this MySQL escaping.
std::string Esc(std::string_view value) { return Escape(value, Dialect::MySql); }

// Returns a row only when the column exists in the current database, so the caller can tell from
// an empty result that the column has to be added.
std::string ColumnCheck(const char* table, const char* column) {
  return std::string(" select COLUMN_NAME from information_schema.`Columns` where TABLE_SCHEMA=DATABASE() and "
                     "TABLE_NAME = '") +
         table + "' and COLUMN_NAME = '" + column + "'; ";
}

std::string AddColumn(const char* table, const char* column, const char* type) {
  return std::string(" alter table ") + table + " add column " + column + " " + type + " default NULL; ";
}

// Step "1" to "6" gives the check for the matching kSteps entry, and "201" to "206" gives its
// alter. For example, "203" adds taveloFlag int(11) to t_warehouse_outstore. Any other step yields
// an empty string.
std::string PrepareSql(const std::string& step) {
  struct Step {
    const char* table;
    const char* column;
    const char* type;
  };
  static const Step kSteps[] = {
      {"t_warehouse_instore", "taveloFlag", "int(11)"},  {"t_warehouse_instore", "taveloTime", "datetime"},
      {"t_warehouse_outstore", "taveloFlag", "int(11)"}, {"t_warehouse_outstore", "taveloTime", "datetime"},
      {"t_retail_order", "taveloFlag", "int(11)"},       {"t_retail_order", "taveloTime", "datetime"},
  };
  // The bound 6 matches the six kSteps entries; adding an entry means raising it.
  for (int n = 1; n <= 6; ++n) {
    const Step& s = kSteps[n - 1];
    if (step == std::to_string(n)) return ColumnCheck(s.table, s.column);
    if (step == std::to_string(200 + n)) return AddColumn(s.table, s.column, s.type);
  }
  return {};
}

// Only documents still new are retired, so a second preparation leaves
// uploaded documents (mark 1) and earlier retirements as they are.
std::string MarkBeforeStartSql(const std::string& startDate, const std::string& step) {
  const std::string date = Esc(startDate);
  // Compares the formatted day as text against startDate. This matches date order only while
  // startDate is in the same zero-padded year-month-day form.
  const std::string before = " and DATE_FORMAT(createDt,'%Y-%m-%d')< '" + date + "'";
  // Each step retires one document kind: purchase receipts, purchase returns, retail sales ('A')
  // and retail returns ('T'), in that order. Rows are retired by setting taveloFlag to -1.
  if (step == "1")
    return "update t_warehouse_instore set taveloFlag=-1,taveloTime=sysdate() where ifnull(taveloFlag,0)=0 and "
           "bizStateFlag=3" +
           before + "; ";
  if (step == "2")
    return "update t_warehouse_outstore set taveloFlag=-1,taveloTime=sysdate() where ifnull(taveloFlag,0)=0 and "
           "bizStateFlag=3" +
           before + ";";
  if (step == "3")
    return "update t_retail_order set taveloFlag=-1,taveloTime=sysdate() where ifnull(taveloFlag,0)=0 and "
           "status='A'" +
           before + "; ";
  if (step == "4")
    return "update t_retail_order set taveloFlag=-1,taveloTime=sysdate() where ifnull(taveloFlag,0)=0 and "
           "status='T'" +
           before + ";";
  // Steps other than "1" to "4" yield an empty string.
  return {};
}

// "SELECT " columns, from lines, where head and filters, then group and
// order, each ended by CR LF.
std::string Select(const std::vector<Column>& columns, const std::vector<std::string>& from, const char* whereHead,
                   const FilterClause& filters, const char* groupBy, const char* orderBy) {
  std::string sql = "SELECT " + ColumnList(columns) + nl;
  for (const auto& line : from) sql += line + nl;
  sql += whereHead + filters.Text() + nl;
  // An empty groupBy string adds no line at all.
  if (*groupBy) sql += std::string(groupBy) + nl;
  return sql + orderBy + nl;
}

std::string MedicineQuerySql(TTaveloMedicine f, int) {
  // The MySQL dialect makes the filter values escape in MySQL form.
  FilterClause filters(Dialect::MySql);
  filters.Exact(" and a.goodscode=", f.medicineCode);
  filters.LikeAny({" and (a.GoodsName like ", "      or a.commonname like "}, f.medicineName);
  filters.Like(" and c.ManufacturerName like ", f.manufacturer);
  filters.Exact(" and b.allowFlag = ", f.allowFlag);
  filters.Exact(" and b.uploadFlag = ", f.uploadFlag);
  // ifnull lets an uploadBill filter of 0 also match goods that have no taveloMedicine row or no
  // value.
  filters.Exact(" and ifnull(b.uploadBill,0) = ", f.uploadBill);
  const std::vector<Column> columns = {
      {"b.medicineId", "medicineId"},
      {"a.goodscode", "medicineCode"},
      {"ifnull(a.GoodsName,a.commonname)", "medicineName"},
      {"ifnull(a.commonname, a.GoodsName)", "medicineCommonName"},
      {"a.specification", "specification"},
      {"c.ManufacturerName", "manufacturer"},
      {"d.cdname", "medicineUnit"},
      {"ifnull(b.allowFlag, 0)", "allowFlag"},
      {"b.allowTime", "allowTime"},
      {"ifnull(b.uploadFlag,0)", "uploadFlag"},
      {"b.uploadTime", "uploadTime"},
      {"b.uploadNote", "uploadNote"},
      {"b.uploadBill", "uploadBill"},
  };
  // The unit name is looked up in t_bas_code under the entry whose cdclass is 'unit'. Goods
  // without a manufacturer or a unit row are left out by the inner joins.
  return Select(columns,
                {"from t_bas_goods a inner join t_bas_manufacturer c on c.Id= a.Manufacturer",
                 "inner join t_bas_code d on d.ItemCode = a.standardUnit and d.ParentCode = (select itemcode from "
                 "t_bas_code where cdclass='unit')",
                 "left join taveloMedicine b on b.medicineCode=a.goodscode"},
                "where 0 = 0 ", filters, "", "order by a.goodscode ");
}

std::string StockQuerySql(TTaveloStock f, int) {
  FilterClause filters(Dialect::MySql);
  filters.Exact(" and b.medicineCode=", f.medicineCode);
  filters.LikeAny({" and (b.medicineName like ", "      or b.medicineCommonName like "}, f.medicineName);
  filters.Like(" and b.manufacturer like ", f.manufacturer);
  // Adds split units as a fraction of the standard unit. For example, standardUnitCount 3,
  // splitUnitCount 4 and splitCount 8 give 3.5. A blank splitUnit or a zero splitCount counts only
  // the standard units, which also avoids dividing by zero.
  return Select(StockColumns("sum(case ifnull(a.splitUnit,'') when '' then a.standardUnitCount else "
                             "(case ifnull(a.splitCount,0) when 0 then a.standardUnitCount else "
                             "a.standardUnitCount+a.splitUnitCount/a.splitCount end) end)"),
                {"from t_warehouse_inventory a inner join t_bas_goods d on d.id=a.goodsId",
                 "inner join taveloMedicine b on b.medicineCode=d.goodscode"},
                "where b.allowFlag=1 ", filters, kStockGroupBy, kStockOrderBy);
}

const char* const kDateTime = "'%Y-%m-%d %H:%i:%s'";

// A null date comes out as an empty string. The calls below find this MySQL form.
std::string OptionalDate(const char* column) {
  return std::string("(case when ") + column + " is null then '' else DATE_FORMAT(" + column + ", " + kDateTime +
         ") end)";
}

// " select " columns, " from ...", the key test with the header id, the tail
// and the order.
std::string Items(const std::vector<Column>& columns, const std::vector<std::string>& from, const char* keyTest,
                  const std::string& key, const char* tail) {
  // The from lines are joined by CR LF with none before the first. keyTest ends with an opening
  // quote that the tail closes after the escaped key.
  std::string sql = " select " + ColumnList(columns) + nl + " from ";
  for (std::size_t i = 0; i < from.size(); ++i) sql += (i ? nl : "") + from[i];
  return sql + nl + keyTest + Esc(key) + tail + nl + " order by b.sno " + nl;
}

// Purchases: receipts (instore) and returns to supplier (outstore) share a
// layout, told apart by the table and the document type.
struct Purchase {
  const char* table;
  const char* typeTest;  // "instoreType='10013001'"
  const char* idName;
  const char* linesFrom;
  const char* keyTest;
};
// Receipts read instore rows and their details by instoreId.
const Purchase kInstore = {"t_warehouse_instore", "instoreType='10013001'", "stockInId",
                           "t_warehouse_instore_details b inner JOIN t_bas_goods d ON d.Id = b.GoodsId",
                           " where b.instoreId = '"};
// Returns to the supplier read outstore rows and their details by outstoreId.
const Purchase kOutstore = {"t_warehouse_outstore", "outstoreType='10013003'", "stockOutId",
                            "t_warehouse_outstore_details b inner JOIN t_bas_goods d ON d.Id = b.GoodsId",
                            " where b.outstoreId = '"};

// topCount above 0: at most that many documents, the first in the order of
// their numbers (the uploads read a backlog one request at a time).
std::string LimitClause(int topCount) {
  // A topCount of 0 or less gives no limit; 5 gives " limit 5" followed by CR LF.
  if (topCount <= 0) return "";
  return " limit " + std::to_string(topCount) + nl;
}

std::string PurchaseHeader(const Purchase& p, int topCount) {
  // The row cap goes through LimitClause rather than HeaderSql. All three amounts are 0, and only
  // documents with bizStateflag 3 are read.
  return HeaderSql(0,
                   StockHeaderColumns(p.idName, "a.id", "a.BillNo", std::string("DATE_FORMAT(a.createDt, ") + kDateTime + ")",
                                      "0", "0", "0"),
                   {std::string(p.table) + " a"},
                   std::string("ifnull(a.taveloFlag,0)=0 and a.") + p.typeTest + " and a.bizStateflag=3",
                   "order by a.billno") +
         LimitClause(topCount);
}

std::string PurchaseItems(const Purchase& p, const std::string& headerId) {
  ItemLine line;
  // A missing sno becomes 0.
  line.itemNo = "ifnull(b.sno,0)";
  line.quantity = "b.standardunitcount";
  line.unitPrice = "b.price";
  line.totalPrice = "b.price*b.standardunitcount";
  line.batchNumber = "b.BatchNo";
  line.productionDate = OptionalDate("b.ManufactureDt");
  line.expiringDate = OptionalDate("b.ValidityDt");
  // headerId is the internal id from the header row, not its bill number; only detail rows with
  // bizStateflag 3 are returned.
  return Items(ItemColumns(line), {p.linesFrom, "inner join taveloMedicine c on c.medicineCode=d.goodsCode"},
               p.keyTest, headerId, "' and b.bizStateflag=3 and c.allowFlag=1 ");
}

std::string PurchaseMark(const Purchase& p, const std::string& uploadFlag, const std::string& billNo) {
  // The mark repeats the header's state and type tests and matches billNo, so it can only touch a
  // row that the header query could have returned.
  return std::string(" update ") + p.table + " set taveloFlag='" + Esc(uploadFlag) +
         "', taveloTime=sysdate() where ifnull(taveloFlag,0)=0 " + "    and bizStateFlag=3 and " + p.typeTest +
         " and billNo = '" + Esc(billNo) + "' " + nl;
}

// Retail: sales ('A') and returns ('T') share t_retail_order; returns
// yield their amounts and quantities negated.
std::string RetailHeader(const char* idName, const char* status, bool negate, int topCount) {
  // One switch negates every amount and quantity, so returns, presumably stored positive, come out
  // negative.
  const std::string sign = negate ? "-1*" : "";
  SaleHeader h;
  h.idName = idName;
  h.id = "a.id";
  h.sourceOrderCode = "a.billNo";
  h.orderTime = std::string("DATE_FORMAT(a.createdt,") + kDateTime + ")";
  h.orderAmount = sign + "a.totalamount";
  h.couponAmount = sign + "a.discountAmount";
  h.payAmount = sign + "a.factamount";
  h.patientMobile = "ifnull(b.PurchaseMedicinesPersontel, '')";
  h.patientName = "ifnull(b.PurchaseMedicinesPerson, '')";
  // A blank sex gives ''; the two listed literals give 1 and 2, and any other value gives 3.
  h.patientSex = "(case ifnull(b.PurchaseMedicinesPersonSex, '') when '' then '' when '男' then 1 when '女' then 2 "
                 "else 3 end)";
  h.patientAge = "(case when b.PurchaseMedicinesPersonAge is null then '' else b.PurchaseMedicinesPersonAge end)";
  // The limit follows the order clause, so with a cap the first documents by billNo are returned.
  return HeaderSql(0, SaleHeaderColumns(h),
                   {"t_retail_order a left join t_retail_specialtydrugs b on b.retailorderid=a.id"},
                   std::string("ifnull(a.taveloFlag,0)=0 and a.status = '") + status + "'", "order by a.billNo") +
         LimitClause(topCount);
}

std::string RetailItems(const std::string& headerId, bool negate) {
  const std::string sign = negate ? "-1*" : "";
  ItemLine line;
  line.itemNo = "ifnull(b.sno,0)";
  // A split line's count is divided by the goods' splitcount, and a missing splitcount counts as
  // 1. For example, 6 split units with splitcount 12 give 0.5.
  line.quantity = sign + "(case b.IsSplit when 'T' then b.UseUnitCount/ifnull(d.splitcount,1) else b.UseUnitCount end)";
  line.unitPrice = "(CASE b.IsSplit when 'T' then b.UnitPrice*ifnull(d.splitCount,1) else b.UnitPrice end)";
  line.totalPrice = sign + "b.TotalAmount";
  line.batchNumber = "b.BatchNo";
  line.productionDate = OptionalDate("b.ManufactureDt");
  line.expiringDate = OptionalDate("b.ValidityDt");
  std::vector<Column> columns = ItemColumns(line);
  // Two extra columns after totalPrice: the line's discount and amount paid.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == "totalPrice") {
      // The columns go right after totalPrice. If that column were missing, nothing would be
      // inserted and the loop would end without a change.
      columns.insert(columns.begin() + static_cast<long>(i) + 1,
                     {{sign + "b.discountAmount", "couponPrice"}, {sign + "b.factAmount", "payPrice"}});
      break;
    }
  }
  return Items(columns,
               {"t_retail_order_detail b inner JOIN t_bas_goods d ON d.Id = b.GoodsId",
                "inner join taveloMedicine c on c.medicineCode=d.goodsCode"},
               " where b.retailOrderId = '", headerId,
               negate ? "' and b.status = 'T' and c.allowFlag=1 " : "' and b.status = 'A' and c.allowFlag=1 ");
}

std::string RetailMark(const char* status, const std::string& uploadFlag, const std::string& billNo) {
  // The status test keeps a sale mark from reaching a return that shares its billNo.
  return " update t_retail_order set taveloFlag='" + Esc(uploadFlag) +
         "', taveloTime=sysdate() where ifnull(taveloFlag,0)=0 " + "   and status = '" + status + "' and billNo = '" +
         Esc(billNo) + "' " + nl;
}

std::string StockInMarkSql(TTaveloStockIn d) { return PurchaseMark(kInstore, d.uploadFlag, d.sourceOrderCode); }
std::string StockInHeaderSql(TTaveloStockIn f) { return PurchaseHeader(kInstore, f.topCount); }
// The stock-in lines are looked up by stockInId, while the mark above uses sourceOrderCode.
std::string StockInItemSql(TTaveloStockIn d, int) { return PurchaseItems(kInstore, d.stockInId); }
std::string StockOutMarkSql(TTaveloStockOut d) { return PurchaseMark(kOutstore, d.uploadFlag, d.sourceOrderCode); }
std::string StockOutHeaderSql(TTaveloStockOut f) { return PurchaseHeader(kOutstore, f.topCount); }
std::string StockOutItemSql(TTaveloStockOut d, int) { return PurchaseItems(kOutstore, d.stockOutId); }
std::string SaleOrderMarkSql(TTaveloSaleOrder d) { return RetailMark("A", d.uploadFlag, d.sourceOrderCode); }
std::string SaleOrderHeaderSql(TTaveloSaleOrder f) { return RetailHeader("saleOrderId", "A", false, f.topCount); }
std::string SaleOrderItemSql(TTaveloSaleOrder d, int) { return RetailItems(d.saleOrderId, false); }
std::string SaleOrderReturnedMarkSql(TTaveloSaleOrderReturned d) {
  return RetailMark("T", d.uploadFlag, d.sourceOrderCode);
}
std::string SaleOrderReturnedHeaderSql(TTaveloSaleOrderReturned f) {
  return RetailHeader("saleOrderReturnedId", "T", true, f.topCount);
}
std::string SaleOrderReturnedItemSql(TTaveloSaleOrderReturned d, int) {
  return RetailItems(d.saleOrderReturnedId, true);
}

}  // namespace

const ErpAdapter& Adapter() {
  // A lambda builds the adapter once on the first call; the static keeps it for the rest of the
  // program.
  static const ErpAdapter adapter = [] {
    ErpAdapter a;
    TAVELO_ADAPTER_OPERATIONS(a);
    return a;
  }();
  return adapter;
}

}  // namespace tavelo::UnitErpNfky
