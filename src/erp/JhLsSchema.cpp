// Statements the xtd and shb products share: their purchase and retail tables
// are the same.
#include "erp/JhLsSchema.h"

#include "erp/Shapes.h"

namespace tavelo::erp::jhls {

// Every purchase header reports id 0 and zero coupon and pay amounts; topCount 0 means no row
// limit, and the caller's where text goes in as written.
std::string PurchaseHeader(const char* idName, const char* where) {
  return HeaderSql(0, StockHeaderColumns(idName, "0", "a.[JHDH]", DateText("a.[RQ]"), "JSHJ", "0", "0"),
                   {"[JH] a with(nolock)"}, where, "order by a.[JHDH]");
}

// Lines reach taveloMedicine through sp by spbh, so only goods in the log with allowFlag=1 and
// uploadFlag=1 appear; quantity and total are absolute, and ItemSql quotes the key.
std::string PurchaseItems(const std::string& key) {
  ItemLine line;
  line.itemNo = "b.ZBH";
  line.quantity = "abs(b.[SL])";
  line.unitPrice = "b.[taxDJ]";
  line.totalPrice = "abs(b.[totalJE])";
  line.batchNumber = "b.[PCH]";
  line.productionDate = OptionalDate("b.[PHRQ]");
  line.expiringDate = OptionalDate("b.[YXQZ]");
  return ItemSql(ItemColumns(line),
                 {"[JHM] b with(nolock) inner join sp d with(nolock) on d.[spid]=b.[spid]",
                  "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[spbh]"},
                 " where b.[JHDH] = '", key, "' and c.allowFlag=1 and c.uploadFlag=1 ", " order by b.ZBH ");
}

// Sales and returns share LS, told apart by the sign of ZSL; returns are
// reported with absolute amounts.
std::string RetailHeader(const char* idName, const char* where) {
  // Members come through a left join, so a sale without a VIP row still appears, with blank mobile
  // and name, an empty sex code and '' for age.
  erp::SaleHeader h;
  h.idName = idName;
  h.sourceOrderCode = "a.[DH]";
  h.orderTime = DateText("a.[RQ]");
  h.orderAmount = "YSHJ";
  h.couponAmount = "0";
  h.payAmount = "0";
  h.patientMobile = "isnull(b.[tel], '')";
  h.patientName = "isnull(b.[name], '')";
  h.patientSex = SexCode("b.[gender]");
  h.patientAge = AgeFrom("b.[birthday]");
  return HeaderSql(0, SaleHeaderColumns(h), {"[LS] a with(nolock) left join [VIP] b with(nolock) on b.[HYID]=a.[HYID]"},
                   where, "order by a.[DH]");
}

// Retail lines carry no production or expiry date, so both keep ItemLine's default ''; the unit
// price is taken as stored, without abs.
std::string RetailItems(const std::string& key) {
  ItemLine line;
  line.itemNo = "b.ZBH";
  line.quantity = "abs(b.[SL])";
  line.unitPrice = "b.[DJ]";
  line.totalPrice = "abs(b.[YSJE])";
  line.batchNumber = "b.[PCH]";
  return ItemSql(ItemColumns(line),
                 {"[LSMC] b with(nolock) inner join sp d with(nolock) on d.[spid]=b.[spid]",
                  "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[spbh]"},
                 " where b.[DH] = '", key, "' and c.allowFlag=1 and c.uploadFlag=1 ", " order by b.ZBH ");
}

}  // namespace tavelo::erp::jhls
