/*
 * Pins the exact SQL text that the adapter for ordinal 3 builds, without a database. Each test
 * assembles the expected statement from fixed pieces joined by CRLF and compares it with the
 * adapter's output for given steps, filters or keys. Together the tests show how values reach the
 * SQL: filter values are trimmed, quotes are doubled, backslashes are doubled for MariaDB, and row
 * limits, signs and dates are written as fixed fragments.
 */
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"

namespace tavelo {
namespace {

// Statements break lines with CRLF, so expected text must use the same bytes.
const std::string nl = "\r\n";

// Checks on each call that ordinal 3 maps to variant 0 of an adapter, then returns that adapter by
// reference.
const ErpAdapter& Nfky() {
  const AdapterChoice choice = AdapterForOrdinal(3);
  EXPECT_NE(choice.adapter, nullptr);
  EXPECT_EQ(choice.variant, 0);
  return *choice.adapter;
}

// Builds the probe for whether a column exists in the current schema; table and column are fixed
// names here, not user values.
std::string Check(const std::string& table, const std::string& column) {
  return " select COLUMN_NAME from information_schema.`Columns` where TABLE_SCHEMA=DATABASE() and TABLE_NAME = '" +
         table + "' and COLUMN_NAME = '" + column + "'; ";
}

// Step n probes one column and step 200+n adds it: 1 and 201 cover taveloFlag of receipts, 2 and
// 202 their taveloTime, and so on across three tables. Steps are matched as exact text, so 01, a
// leading blank, 101 and any step past the list give an empty statement.
TEST(UnitErpNfky, PrepareSteps) {
  const struct {
    std::string step, expected;
  } cases[] = {
      {"1", Check("t_warehouse_instore", "taveloFlag")},
      {"201", " alter table t_warehouse_instore add column taveloFlag int(11) default NULL; "},
      {"2", Check("t_warehouse_instore", "taveloTime")},
      {"202", " alter table t_warehouse_instore add column taveloTime datetime default NULL; "},
      {"3", Check("t_warehouse_outstore", "taveloFlag")},
      {"203", " alter table t_warehouse_outstore add column taveloFlag int(11) default NULL; "},
      {"4", Check("t_warehouse_outstore", "taveloTime")},
      {"204", " alter table t_warehouse_outstore add column taveloTime datetime default NULL; "},
      {"5", Check("t_retail_order", "taveloFlag")},
      {"205", " alter table t_retail_order add column taveloFlag int(11) default NULL; "},
      {"6", Check("t_retail_order", "taveloTime")},
      {"206", " alter table t_retail_order add column taveloTime datetime default NULL; "},
      {"7", ""}, {"8", ""}, {"207", ""}, {"208", ""}, {"01", ""}, {"", ""}, {" 1", ""}, {"101", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Nfky().PrepareSql(c.step), c.expected) << "step '" << c.step << "'";
}

TEST(UnitErpNfky, RetiringSteps) {
  // Only documents still new are retired (see the retirement test against
  // MariaDB): a second preparation leaves uploaded documents alone.
  const std::string set = "set taveloFlag=-1,taveloTime=sysdate() where ifnull(taveloFlag,0)=0 and ";
  // The start date is compared as yyyy-mm-dd text, which sorts in the same order as the dates.
  const std::string date = " and DATE_FORMAT(createDt,'%Y-%m-%d')< '2020-03-01'";
  // Steps 1 and 2 retire receipts and issues in state 3, and steps 3 and 4 split retail orders
  // into sales A and returns T; later steps are empty.
  const struct {
    std::string step, expected;
  } cases[] = {
      {"1", "update t_warehouse_instore " + set + "bizStateFlag=3" + date + "; "},
      {"2", "update t_warehouse_outstore " + set + "bizStateFlag=3" + date + ";"},
      {"3", "update t_retail_order " + set + "status='A'" + date + "; "},
      {"4", "update t_retail_order " + set + "status='T'" + date + ";"},
      {"5", ""}, {"8", ""}, {"201", ""}, {"", ""}, {"01", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Nfky().MarkBeforeStartSql("2020-03-01", c.step), c.expected) << "step '" << c.step << "'";
  // The date is a value like any other.
  EXPECT_EQ(Nfky().MarkBeforeStartSql("2020-03-01' or '1'='1\\", "1"),
            "update t_warehouse_instore " + set +
                "bizStateFlag=3 and DATE_FORMAT(createDt,'%Y-%m-%d')< '2020-03-01'' or ''1''=''1\\\\'; ");
}

// Inner joins drop goods without a manufacturer or without a unit from the unit list. The left
// join keeps goods with no allow row, and ifnull reads their flags as 0. where 0 = 0 lets every
// filter begin with and.
const std::string kMedicineHead =
    "SELECT b.medicineId as medicineId, a.goodscode as medicineCode, ifnull(a.GoodsName,a.commonname) as "
    "medicineName, ifnull(a.commonname, a.GoodsName) as medicineCommonName, a.specification as specification, "
    "c.ManufacturerName as manufacturer, d.cdname as medicineUnit, ifnull(b.allowFlag, 0) as allowFlag, b.allowTime "
    "as allowTime, ifnull(b.uploadFlag,0) as uploadFlag, b.uploadTime as uploadTime, b.uploadNote as uploadNote, "
    "b.uploadBill as uploadBill" +
    nl + "from t_bas_goods a inner join t_bas_manufacturer c on c.Id= a.Manufacturer" + nl +
    "inner join t_bas_code d on d.ItemCode = a.standardUnit and d.ParentCode = (select itemcode from t_bas_code "
    "where cdclass='unit')" +
    nl + "left join taveloMedicine b on b.medicineCode=a.goodscode" + nl + "where 0 = 0 ";
const std::string kMedicineTail = nl + "order by a.goodscode " + nl;

TEST(UnitErpNfky, MedicineQueryFilters) {
  auto M = [](std::string code, std::string name, std::string maker, std::string allow, std::string upload,
              std::string bill) {
    TTaveloMedicine m;
    m.medicineCode = code;
    m.medicineName = name;
    m.manufacturer = maker;
    m.allowFlag = allow;
    m.uploadFlag = upload;
    m.uploadBill = bill;
    // specification is set but is not a filter, so it never shows in the clauses.
    m.specification = "ignored";
    return m;
  };
  // Clauses come in a fixed order: code, name, manufacturer, allow, upload, upload bill; blank
  // fields add nothing. uploadBill goes through ifnull, so goods without a value match 0. One
  // backslash in a LIKE value becomes four characters in the statement. In the last case the
  // backslash and the quote after it are each doubled, so the quote cannot be read as escaped.
  const struct {
    const char* label;
    TTaveloMedicine filter;
    std::string clauses;
  } cases[] = {
      {"empty", M("", "", "", "", "", ""), ""},
      {"blanks", M(" ", "\t ", " ", " ", " ", " "), ""},
      {"every field, in order", M(" 6901 ", " 阿莫 ", "O'Neil", "1", "0", "1"),
       " and a.goodscode='6901' and (a.GoodsName like '%阿莫%'      or a.commonname like '%阿莫%')"
       " and c.ManufacturerName like '%O''Neil%' and b.allowFlag = '1' and b.uploadFlag = '0'"
       " and ifnull(b.uploadBill,0) = '1'"},
      {"like pattern typed by the user", M("", "a_%", "", "", "", ""),
       " and (a.GoodsName like '%a_%%'      or a.commonname like '%a_%%')"},
      // A backslash in a LIKE pattern is doubled once more, so it matches itself.
      {"backslash in a like pattern", M("", "", "a\\", "", "", ""),
       " and c.ManufacturerName like '%a\\\\\\\\%'"},
      {"backslash doubled", M("x\\' or 1=1 -- ;", "", "", "", "", ""),
       " and a.goodscode='x\\\\'' or 1=1 -- ;'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Nfky().MedicineQuerySql(c.filter, 0), kMedicineHead + c.clauses + kMedicineTail) << c.label;
}

TEST(UnitErpNfky, StockQuery) {
  // Stock sums the inventory of allowed goods per catalogue entry. A row with no split unit, or
  // with a split count of 0 or null, counts its standard units; otherwise it counts standard units
  // plus split units over split count. For example, 2 packs and 2 of 4 splits give 2.5.
  const std::string head =
      "SELECT 0 as stockId, b.medicineCode as medicineCode, b.medicineName as medicineName, b.medicineCommonName as "
      "medicineCommonName, b.specification as specification, b.manufacturer as manufacturer, b.medicineUnit as "
      "medicineUnit, sum(case ifnull(a.splitUnit,'') when '' then a.standardUnitCount else (case "
      "ifnull(a.splitCount,0) when 0 then a.standardUnitCount else a.standardUnitCount+a.splitUnitCount/a.splitCount "
      "end) end) as stockQuantity, 0 as uploadFlag, null as uploadTime, '' as uploadNote" +
      nl + "from t_warehouse_inventory a inner join t_bas_goods d on d.id=a.goodsId" + nl +
      "inner join taveloMedicine b on b.medicineCode=d.goodscode" + nl + "where b.allowFlag=1 ";
  const std::string tail = nl +
                           "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, "
                           "b.manufacturer, b.medicineUnit " +
                           nl + "order by b.medicineCode " + nl;
  TTaveloStock f;
  EXPECT_EQ(Nfky().StockQuerySql(f, 0), head + tail);
  f.medicineCode = " A1 ";
  f.medicineName = "阿莫";
  // A percent typed in the manufacturer stays a wildcard: 50% becomes '%50%%'.
  f.manufacturer = "50%";
  EXPECT_EQ(Nfky().StockQuerySql(f, 0),
            head +
                " and b.medicineCode='A1' and (b.medicineName like '%阿莫%'      or b.medicineCommonName like "
                "'%阿莫%') and b.manufacturer like '%50%%'" +
                tail);
}

// Null dates become empty text and others yyyy-mm-dd hh:mm:ss, which matches what the database
// tests read back.
std::string OptDate(const std::string& col) {
  return "(case when " + col + " is null then '' else DATE_FORMAT(" + col + ", '%Y-%m-%d %H:%i:%s') end)";
}

// Select, from, where and order each end in CRLF; a limit, when there is one, is appended after
// them.
std::string Header(const std::string& columns, const std::string& from, const std::string& where,
                   const std::string& order) {
  return " select " + columns + nl + " from " + from + nl + " where " + where + nl + " " + order + nl;
}

TEST(UnitErpNfky, PurchaseHeaders) {
  // Purchase headers keep only unmarked documents of one type in state 3, and every amount is 0.
  auto columns = [](const char* id) {
    return std::string("a.id as ") + id +
           ", a.BillNo as sourceOrderCode, DATE_FORMAT(a.createDt, '%Y-%m-%d %H:%i:%s') as orderTime, 0 as "
           "orderAmount, 0 as couponAmount, 0 as payAmount";
  };
  TTaveloStockIn in;
  in.topCount = 300;  // the first 300 by number
  TTaveloStockOut out;
  out.topCount = -1;  // no limit
  EXPECT_EQ(Nfky().StockInHeaderSql(in),
            Header(columns("stockInId"), "t_warehouse_instore a",
                   "ifnull(a.taveloFlag,0)=0 and a.instoreType='10013001' and a.bizStateflag=3", "order by a.billno") +
                " limit 300" + nl);
  // topCount 0 adds no limit clause either.
  in.topCount = 0;
  EXPECT_EQ(Nfky().StockInHeaderSql(in),
            Header(columns("stockInId"), "t_warehouse_instore a",
                   "ifnull(a.taveloFlag,0)=0 and a.instoreType='10013001' and a.bizStateflag=3", "order by a.billno"));
  EXPECT_EQ(Nfky().StockOutHeaderSql(out),
            Header(columns("stockOutId"), "t_warehouse_outstore a",
                   "ifnull(a.taveloFlag,0)=0 and a.outstoreType='10013003' and a.bizStateflag=3",
                   "order by a.billno"));
}

TEST(UnitErpNfky, RetailHeaders) {
  // sign is prepended to each amount, so returns read -1* the stored value. Sex codes are 1 for 男,
  // 2 for 女, 3 for anything else and empty when missing; age is empty when null.
  auto columns = [](const char* id, const std::string& sign) {
    return std::string("a.id as ") + id +
           ", a.billNo as sourceOrderCode, '' as pharmacyCode, '' as pharmacyName, "
           "DATE_FORMAT(a.createdt,'%Y-%m-%d %H:%i:%s') as orderTime, " +
           sign + "a.totalamount as orderAmount, " + sign + "a.discountAmount as couponAmount, " + sign +
           "a.factamount as payAmount, ifnull(b.PurchaseMedicinesPersontel, '') as patientMobile, "
           "ifnull(b.PurchaseMedicinesPerson, '') as patientName, (case ifnull(b.PurchaseMedicinesPersonSex, '') "
           "when '' then '' when '男' then 1 when '女' then 2 else 3 end) as patientSex, (case when "
           "b.PurchaseMedicinesPersonAge is null then '' else b.PurchaseMedicinesPersonAge end) as patientAge";
  };
  // The left join keeps orders that have no specialtydrugs row; their patient fields read empty.
  const std::string from = "t_retail_order a left join t_retail_specialtydrugs b on b.retailorderid=a.id";
  TTaveloSaleOrder sale;
  sale.topCount = 300;
  EXPECT_EQ(Nfky().SaleOrderHeaderSql(sale),
            Header(columns("saleOrderId", ""), from, "ifnull(a.taveloFlag,0)=0 and a.status = 'A'",
                   "order by a.billNo") +
                " limit 300" + nl);
  // A default-built filter produces no limit.
  EXPECT_EQ(Nfky().SaleOrderReturnedHeaderSql({}),
            Header(columns("saleOrderReturnedId", "-1*"), from, "ifnull(a.taveloFlag,0)=0 and a.status = 'T'",
                   "order by a.billNo"));
}

// Descriptive columns come from taveloMedicine, not the goods table, so item rows show the names
// stored for the allow entry.
const std::string kMedicineColumns =
    "c.medicineCode as medicineCode, c.medicineName as medicineName, c.medicineCommonName as medicineCommonName, "
    "c.specification as specification, c.manufacturer as manufacturer, c.medicineUnit as medicineUnit, ";

// keyTest opens the quote that tail closes, with the escaped key between them; rows follow the
// line number.
std::string Items(const std::string& columns, const std::string& from, const std::string& keyTest,
                  const std::string& key, const std::string& tail) {
  return " select " + columns + nl + " from " + from + nl + "inner join taveloMedicine c on c.medicineCode=d.goodsCode" +
         nl + keyTest + key + tail + nl + " order by b.sno " + nl;
}

TEST(UnitErpNfky, PurchaseItems) {
  const std::string columns = "ifnull(b.sno,0) as itemNo, " + kMedicineColumns +
                              "b.standardunitcount as quantity, c.medicineUnit as unitName, b.price as unitPrice, "
                              "b.price*b.standardunitcount as totalPrice, b.BatchNo as batchNumber, " +
                              OptDate("b.ManufactureDt") + " as productionDate, " + OptDate("b.ValidityDt") +
                              " as expiringDate";
  const std::string tail = "' and b.bizStateflag=3 and c.allowFlag=1 ";
  TTaveloStockIn in;
  in.stockInId = "17";
  in.sourceOrderCode = "RK001";  // not the key of the lines
  EXPECT_EQ(Nfky().StockInItemSql(in, 0),
            Items(columns, "t_warehouse_instore_details b inner JOIN t_bas_goods d ON d.Id = b.GoodsId",
                  " where b.instoreId = '", "17", tail));
  TTaveloStockOut out;
  out.stockOutId = "9' or '1'='1\\";
  EXPECT_EQ(Nfky().StockOutItemSql(out, 1),
            Items(columns, "t_warehouse_outstore_details b inner JOIN t_bas_goods d ON d.Id = b.GoodsId",
                  " where b.outstoreId = '", "9'' or ''1''=''1\\\\", tail));
}

TEST(UnitErpNfky, RetailItems) {
  // Split lines are converted to packs: quantity is divided by the goods split count and unit
  // price multiplied by it, with a missing split count read as 1. For example, 6 of 12 at 1.5
  // gives 0.5 at 18. Returns negate quantity and the three amounts but not the unit price.
  auto columns = [](const std::string& sign) {
    return "ifnull(b.sno,0) as itemNo, " + kMedicineColumns + sign +
           "(case b.IsSplit when 'T' then b.UseUnitCount/ifnull(d.splitcount,1) else b.UseUnitCount end) as "
           "quantity, c.medicineUnit as unitName, (CASE b.IsSplit when 'T' then b.UnitPrice*ifnull(d.splitCount,1) "
           "else b.UnitPrice end) as unitPrice, " +
           sign + "b.TotalAmount as totalPrice, " + sign + "b.discountAmount as couponPrice, " + sign +
           "b.factAmount as payPrice, b.BatchNo as batchNumber, " + OptDate("b.ManufactureDt") +
           " as productionDate, " + OptDate("b.ValidityDt") + " as expiringDate";
  };
  const std::string from = "t_retail_order_detail b inner JOIN t_bas_goods d ON d.Id = b.GoodsId";
  TTaveloSaleOrder sale;
  sale.saleOrderId = "5";
  // Sales and returns share the line table and key; status A or T picks the kind.
  EXPECT_EQ(Nfky().SaleOrderItemSql(sale, 0),
            Items(columns(""), from, " where b.retailOrderId = '", "5", "' and b.status = 'A' and c.allowFlag=1 "));
  TTaveloSaleOrderReturned ret;
  ret.saleOrderReturnedId = "6";
  EXPECT_EQ(Nfky().SaleOrderReturnedItemSql(ret, 0),
            Items(columns("-1*"), from, " where b.retailOrderId = '", "6", "' and b.status = 'T' and c.allowFlag=1 "));
}

TEST(UnitErpNfky, Marks) {
  // The where part makes each mark apply only while the flag is still unset.
  const std::string set = "', taveloTime=sysdate() where ifnull(taveloFlag,0)=0 ";
  TTaveloStockIn in;
  in.sourceOrderCode = "RK'0\\1";
  in.uploadFlag = "1";
  // Marks key on billNo, so stockInId does not appear.
  in.stockInId = "ignored";
  TTaveloStockOut out;
  out.sourceOrderCode = "CK1";
  out.uploadFlag = "-1";
  TTaveloSaleOrder sale;
  sale.sourceOrderCode = "LS1";
  sale.uploadFlag = "1";
  TTaveloSaleOrderReturned ret;
  ret.sourceOrderCode = "LS2";
  // A quote in the flag is doubled like any other value: 1' becomes '1'''.
  ret.uploadFlag = "1'";
  // The key RK'0\1 is written 'RK''0\\1'.
  EXPECT_EQ(Nfky().StockInMarkSql(in), " update t_warehouse_instore set taveloFlag='1" + set +
                                           "    and bizStateFlag=3 and instoreType='10013001' and billNo = "
                                           "'RK''0\\\\1' " +
                                           nl);
  EXPECT_EQ(Nfky().StockOutMarkSql(out), " update t_warehouse_outstore set taveloFlag='-1" + set +
                                             "    and bizStateFlag=3 and outstoreType='10013003' and billNo = 'CK1' " +
                                             nl);
  EXPECT_EQ(Nfky().SaleOrderMarkSql(sale),
            " update t_retail_order set taveloFlag='1" + set + "   and status = 'A' and billNo = 'LS1' " + nl);
  EXPECT_EQ(Nfky().SaleOrderReturnedMarkSql(ret),
            " update t_retail_order set taveloFlag='1''" + set + "   and status = 'T' and billNo = 'LS2' " + nl);
}

TEST(UnitErpNfky, NoPharmacyOperations) {
  EXPECT_EQ(Nfky().PharmacyMarkSql, nullptr);
  EXPECT_EQ(Nfky().PharmacyQuerySql, nullptr);
}

}  // namespace
}  // namespace tavelo
