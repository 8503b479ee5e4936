// Adapters over the billidx schema: teenySoft (ordinals 7 and 11, variants 0
// and 1), teenySoftBusiness (10) and seaFly (12).
#include <gtest/gtest.h>

#include "erp/ErpAdapter.h"
#include "erp/ExpectedSql.h"

namespace tavelo {
namespace {

// Expected retire text for billidx: one existence-guarded block with one update per bill type. For
// example, {12, 13, 40} gives three updates, each setting -1 on unflagged rows whose billdate is
// before the date.
std::string RetireBillidx(const std::vector<int>& types, const std::string& date) {
  std::string s = "if (exists(select 1 from sysObjects where name = 'billidx' and xtype='U'))" + nl + "begin" + nl;
  for (int t : types)
    s += "update [billidx] set [taveloFlag]=-1, [taveloTime]=getdate() where isnull([taveloFlag],0)=0 and billType=" +
         std::to_string(t) + " and convert(varchar(10), billdate, 120) < '" + date + "' " + nl;
  return s + "end;" + nl;
}

// Looks up the adapter for an ordinal, records a failure if the variant or adapter differs from
// what is expected, and returns a reference for direct calls.
const ErpAdapter& At(int ordinal, int expectedVariant) {
  const AdapterChoice c = AdapterForOrdinal(ordinal);
  EXPECT_EQ(c.variant, expectedVariant);
  EXPECT_NE(c.adapter, nullptr);
  return *c.adapter;
}

TEST(BillidxAdapters, DispatchAndVariant) {
  // Ordinals 7 and 11 share one adapter object and differ only by variant; 10 and 12 resolve to
  // other objects.
  EXPECT_EQ(AdapterForOrdinal(7).adapter, AdapterForOrdinal(11).adapter);
  EXPECT_EQ(AdapterForOrdinal(7).variant, 0);
  EXPECT_EQ(AdapterForOrdinal(11).variant, 1);
  EXPECT_EQ(AdapterForOrdinal(12).variant, 0);
  EXPECT_NE(AdapterForOrdinal(10).adapter, AdapterForOrdinal(7).adapter);
  EXPECT_NE(AdapterForOrdinal(12).adapter, AdapterForOrdinal(7).adapter);
}

TEST(BillidxAdapters, PrepareAndRetire) {
  // teenySoft and business retire these six bill types; seaFly retires only 12, 13 and 40.
  const std::vector<int> six = {10, 11, 12, 13, 20, 21};
  EXPECT_EQ(At(7, 0).PrepareSql(""), PrepareBlock("clients") + PrepareBlock("billidx"));
  EXPECT_EQ(At(10, 0).PrepareSql(""), PrepareBlock("clients") + PrepareBlock("billidx"));
  // seaFly prepares only billidx, with no clients block.
  EXPECT_EQ(At(12, 0).PrepareSql(""), PrepareBlock("billidx"));
  EXPECT_EQ(At(7, 0).MarkBeforeStartSql("2020-03-01", ""), RetireBillidx(six, "2020-03-01"));
  EXPECT_EQ(At(10, 0).MarkBeforeStartSql("2021-01-31", ""), RetireBillidx(six, "2021-01-31"));
  EXPECT_EQ(At(12, 0).MarkBeforeStartSql("2020-03-01", ""), RetireBillidx({12, 13, 40}, "2020-03-01"));
}

// ---- catalogue and stock

std::string MedicineSelect(const std::string& code, const std::string& name, const std::string& common,
                           const std::string& maker, const std::string& note) {
  // Column list shared by the billidx medicine queries. The five arguments are SQL expressions for
  // code, name, common name, maker and upload note, which vary by adapter and variant.
  return "SELECT b.medicineId as medicineId, " + code + " as medicineCode, " + name + " as medicineName, " + common +
         " as medicineCommonName, a.[standard] as specification, " + maker +
         " as manufacturer, c.[name] as medicineUnit, isnull(b.allowFlag, 0) as allowFlag, b.allowTime as allowTime, "
         "isnull(b.uploadFlag,0) as uploadFlag, b.uploadTime as uploadTime, " +
         note + " as uploadNote, b.uploadBill as uploadBill" + nl;
}

// Upload note for teenySoft: serial_number plus a status text chosen by deleted codes 0 to 4, with
// a fallback text for any other value.
const std::string kTeenyNote =
    "a.serial_number+(case a.deleted when 0 then '' when 1 then ' 删除' when 2 then ' 停购' when 3 then ' 停售' when 4 "
    "then ' 停用' else ' 不明确' end)";
const std::string kTeenyUnit = "from [products] a with(nolock) inner join [unit] c with(nolock) on c.[unit_id]=a.[unit1_id]";
// Joins taveloMedicine on product_id cast to text. Variant 1, business and seaFly use this join;
// variant 0 keys on class_id directly.
const std::string kByProductId =
    "left join taveloMedicine b with(nolock) on b.medicineCode=cast(a.[product_id] as varchar(100))";

// Builds a medicine filter from the six fields the query reads. An empty allow, upload or bill
// adds no clause.
TTaveloMedicine MedicineFilter(std::string code, std::string name, std::string maker, std::string allow = "",
                               std::string upload = "", std::string bill = "") {
  TTaveloMedicine m;
  m.medicineCode = code;
  m.medicineName = name;
  m.manufacturer = maker;
  m.allowFlag = allow;
  m.uploadFlag = upload;
  m.uploadBill = bill;
  return m;
}

TEST(BillidxAdapters, MedicineQueries) {
  // Expected name clause: the trimmed name is matched with like in three columns. The wide spacing
  // is part of the compared text.
  const std::string nameGroup = " and (a.[Name] like '%阿莫%'      or a.[pinyin] like '%阿莫%'      or a.[alias] like '%阿莫%')";
  // allowFlag and uploadFlag are compared directly, while uploadBill is compared through isnull.
  const std::string flags = " and b.[allowFlag] = '1' and b.[uploadFlag] = '0' and isnull(b.[uploadBill],0) = '1'";
  // The code " 0'1 " is trimmed and its quote doubled, giving '0''1'. The maker a_b is placed
  // inside %...% exactly as typed.
  const TTaveloMedicine full = MedicineFilter(" 0'1 ", " 阿莫 ", "a_b", "1", "0", "1");
  // Fields that are empty or only whitespace add no clause.
  const TTaveloMedicine blank = MedicineFilter(" ", "", "\t", " ", "", " ");

  // Variant 0 keys medicines by class_id and drops rows with deleted set. Variant 1 keys by
  // product_id and keeps deleted rows, whose status then shows in the note.
  const std::string v0 = MedicineSelect("a.[class_id]", "a.[Name]", "a.[alias]", "a.[Factory]", kTeenyNote) +
                         kTeenyUnit + nl + "left join taveloMedicine b with(nolock) on b.medicineCode=a.[class_id]" +
                         nl + "where a.rowIndex<>0 and a.deleted=0 ";
  const std::string v1 = MedicineSelect("a.[product_id]", "a.[Name]", "a.[alias]", "a.[Factory]", kTeenyNote) +
                         kTeenyUnit + nl + kByProductId + nl + "where a.rowIndex<>0 ";
  // seaFly falls back from name to alias, from alias to name and from factory to makearea when a
  // value is empty. It uses a different unit table and excludes class_id '000000'.
  const std::string seaFly =
      MedicineSelect("a.[product_id]", "(case isnull(a.[Name], '') when '' then a.alias else a.name end)",
                     "(case isnull(a.[alias], '') when '' then a.name else a.alias end)",
                     "(case isnull(a.[factory], '') when '' then a.makearea else a.[Factory] end)",
                     "a.code + (case a.deleted when 0 then '' when 1 then ' 删除' when 2 then ' 停用'  when 3 then "
                     "' 等待审核' else ' 不明确' end)") +
      "from [products] a with(nolock) inner join [px_unit] c with(nolock) on c.[unit_id]=a.[u_id]" + nl +
      kByProductId + nl + "where a.class_id<>'000000' ";
  // The order follows the key column: class_id for variant 0, product_id for all others.
  const std::string byClass = nl + "order by a.[class_id] " + nl;
  const std::string byId = nl + "order by a.[product_id] " + nl;

  struct Case {
    const char* label;
    int ordinal;
    int variant;
    TTaveloMedicine filter;
    std::string expected;
  };
  // The business adapter, ordinal 10, is expected to produce exactly the teenySoft variant 1 text.
  // seaFly's maker filter searches both Factory and makearea.
  const Case cases[] = {
      {"teenySoft v0 blank", 7, 0, blank, v0 + byClass},
      {"teenySoft v0 full", 7, 0, full,
       v0 + " and a.[class_id]='0''1'" + nameGroup + " and a.[Factory] like '%a_b%'" + flags + byClass},
      {"teenySoft v1 blank", 11, 1, blank, v1 + byId},
      {"teenySoft v1 full", 11, 1, full,
       v1 + " and cast(a.[product_id] as varchar(100))='0''1'" + nameGroup + " and a.[Factory] like '%a_b%'" + flags +
           byId},
      {"business full", 10, 0, full,
       v1 + " and cast(a.[product_id] as varchar(100))='0''1'" + nameGroup + " and a.[Factory] like '%a_b%'" + flags +
           byId},
      {"seaFly blank", 12, 0, blank, seaFly + byId},
      {"seaFly full", 12, 0, full,
       seaFly + " and cast(a.[product_id] as varchar(100))='0''1'" + nameGroup +
           " and (a.[Factory] like '%a_b%'       or a.[makearea] like '%a_b%')" + flags + byId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const AdapterChoice choice = AdapterForOrdinal(c.ordinal);
    ASSERT_NE(choice.adapter, nullptr);
    EXPECT_EQ(choice.variant, c.variant);
    // The variant returned by the lookup is passed back into the query, so one adapter object can
    // produce both teenySoft forms.
    EXPECT_EQ(choice.adapter->MedicineQuerySql(c.filter, choice.variant), c.expected);
  }
}

TEST(BillidxAdapters, StockQueries) {
  // Stock sums quantity per medicine and groups by every descriptive taveloMedicine column, so
  // each medicine gives one row.
  const std::string cols =
      "SELECT 0 as stockId, b.medicineCode as medicineCode, b.medicineName as medicineName, "
      "b.medicineCommonName as medicineCommonName, b.specification as specification, b.manufacturer as manufacturer, "
      "b.medicineUnit as medicineUnit, sum(a.quantity) as stockQuantity, 0 as uploadFlag, null as uploadTime, "
      "'' as uploadNote" +
      nl;
  // Only allowed medicines are counted, and the code filter '7' is compared exactly.
  const std::string where = "where b.allowFlag=1  and b.[medicineCode]='7'";
  const std::string tail = nl +
                           "group by b.medicineCode, b.medicineName, b.medicineCommonName, b.specification, "
                           "b.manufacturer, b.medicineUnit " +
                           nl + "order by b.medicineCode " + nl;
  TTaveloStock f;
  f.medicineCode = "7";
  // Variant 0 reaches taveloMedicine through products, because storehouse holds only p_id while
  // the key there is class_id.
  EXPECT_EQ(At(7, 0).StockQuerySql(f, 0),
            cols + "from [storehouse] a with(nolock) inner join [products] c with(nolock) on c.[product_id] = a.[p_id]" +
                nl + "inner join taveloMedicine b with(nolock) on b.medicineCode=c.[class_id]" + nl + where + tail);
  // Variant 1 and business share this text; seaFly differs only in reading s_storehouse.
  const std::string byId = cols +
                           "from [storehouse] a with(nolock) inner join taveloMedicine b with(nolock) on "
                           "b.medicineCode=cast(a.[p_id] as varchar(100))" +
                           nl + where + tail;
  EXPECT_EQ(At(11, 1).StockQuerySql(f, 1), byId);
  EXPECT_EQ(At(10, 0).StockQuerySql(f, 0), byId);
  EXPECT_EQ(At(12, 0).StockQuerySql(f, 0),
            cols +
                "from [s_storehouse] a with(nolock) inner join taveloMedicine b with(nolock) on "
                "b.medicineCode=cast(a.[p_id] as varchar(100))" +
                nl + where + tail);
}

// ---- documents

const std::string kCaseCode =
    "(case isnull(a.billnumber, '') when '' then cast(a.billId as varchar(100)) else "
    "a.[billnumber]+'-'+cast(a.billId as varchar(100)) end)";
// Business codes always join number and id, with no fallback for an empty number. For billnumber
// 'P-1' and billId 7 this gives 'P-1-7', while kCaseCode with an empty billnumber gives just '7'.
const std::string kJoinedCode = "a.[billnumber]+'-'+cast(a.billId as varchar(100))";

// SQL expressions for the order, coupon and pay amounts. teenySoft derives the coupon as
// ysmoney-ssmoney, while seaFly reads the coupon from ssmoney and the pay from jsye.
struct Amounts {
  std::string order, coupon, pay;
};
const Amounts kTeenyAmounts = {"a.ysmoney", "a.ysmoney-a.ssmoney", "a.ssmoney"};
const Amounts kSeaFlyAmounts = {"a.billtotal", "a.ssmoney", "a.jsye"};

// Row-limit fragment: 300 gives " top 300 ", while 0 or -5 give an empty string.
std::string Top(int n) { return n > 0 ? " top " + std::to_string(n) + " " : ""; }

// Expected stock header: unflagged billidx rows that match the type predicate, with the amounts
// mapped by m, in the given order.
std::string BillHeader(int top, const std::string& idName, const std::string& code, const Amounts& m,
                       const std::string& type, const std::string& order) {
  return " select " + Top(top) + "a.[billId] as " + idName + ", " + code +
         " as sourceOrderCode, convert(varchar(19), a.[billdate], 120) as orderTime, " + m.order + " as orderAmount, " +
         m.coupon + " as couponAmount, " + m.pay + " as payAmount" + nl + " from [billidx] a with(nolock)" + nl +
         " where isnull(a.[taveloFlag],0)=0 and " + type + nl + " " + order + nl;
}

// Expected sale header joined to VIPCard for patient fields. Sex is '' when empty, 1 or 2 for the
// two listed values and 3 otherwise. Age is whole years since birthday, or '' when there is none.
std::string VipHeader(int top, const std::string& idName, const Amounts& m, const std::string& type) {
  return " select " + Top(top) + "a.[billId] as " + idName + ", " + kCaseCode +
         " as sourceOrderCode, '' as pharmacyCode, '' as pharmacyName, "
         "convert(varchar(19), a.[billdate], 120) as orderTime, " +
         m.order + " as orderAmount, " + m.coupon + " as couponAmount, " + m.pay +
         " as payAmount, isnull(b.[tel], '') as patientMobile, isnull(b.[name], '') as patientName, "
         "(case isnull(b.[sex], '') when '' then '' when '男' then 1 when '女' then 2 else 3 end) as patientSex, "
         "(case when b.[birthday] is null then '' else cast(DATEDIFF(yy, b.[birthday], getdate()) as varchar(30)) end)"
         " as patientAge" +
         nl + " from [billidx] a with(nolock)" + nl +
         "left join [VIPCard] b with(nolock) on b.VIPCardID=a.VIPCardID" + nl +
         " where isnull(a.[taveloFlag],0)=0 and " + type + nl + " order by a.[billnumber]" + nl;
}

// Expected business sale header. The inner join keeps only bills whose c_id matches an allowed
// taveloPharmacy row, and the patient fields are empty.
std::string CustomerHeader(int top, const std::string& idName, const std::string& type) {
  return " select " + Top(top) + "a.[billId] as " + idName + ", " + kJoinedCode +
         " as sourceOrderCode, c.pharmacyCode as pharmacyCode, c.pharmacyName as pharmacyName, "
         "convert(varchar(19), a.[billdate], 120) as orderTime, a.ysmoney as orderAmount, a.ysmoney-a.ssmoney as "
         "couponAmount, a.ssmoney as payAmount, '' as patientMobile, '' as patientName, '' as patientSex, "
         "'' as patientAge" +
         nl + " from [billidx] a with(nolock)" + nl +
         "inner join [taveloPharmacy] c with(nolock) on c.pharmacyCode=cast(a.c_id as varchar(100))" + nl +
         " where isnull(a.[taveloFlag],0)=0 and c.allowFlag=1 and " + type + nl + " order by a.[billnumber]" + nl;
}

const std::string kItemMedicine =
    "c.medicineCode as medicineCode, c.medicineName as medicineName, c.medicineCommonName as medicineCommonName, "
    "c.specification as specification, c.manufacturer as manufacturer, c.medicineUnit as medicineUnit, ";

// teenySoft/business lines; byClass: teenySoft variant 0.
std::string DetailItems(bool byClass, const std::string& qty, const std::string& total, const std::string& key) {
  // Expected detail lines. byClass selects the join through products on class_id used by variant
  // 0. qty and total let the callers flip signs. key must already have its quotes doubled.
  return " select b.order_id as itemNo, " + kItemMedicine + qty +
         " as quantity, c.medicineUnit as unitName, b.[price] as unitPrice, " + total +
         " as totalPrice, b.[batchno] as batchNumber, " + OptDate("b.[makedate]") + " as productionDate, " +
         OptDate("b.[validdate]") + " as expiringDate" + nl +
         (byClass ? " from [productDetail] b with(nolock) inner join [products] d with(nolock) on d.product_id=b.p_id" +
                        nl + "inner join taveloMedicine c with(nolock) on c.medicineCode=d.[class_id]"
                  : " from [productDetail] b with(nolock) inner join taveloMedicine c with(nolock) on "
                    "c.medicineCode=cast(b.p_id as varchar(100))") +
         nl + " where b.[billId] = '" + key + "' and c.allowFlag=1 " + nl + " order by b.order_id " + nl;
}

// seaFly lines take abs of quantity and total and the taxed price, so all four document kinds
// produce the same text.
std::string SeaFlyItems(const std::string& key) {
  return " select b.rowIndex as itemNo, " + kItemMedicine +
         "abs(b.[quantity]) as quantity, c.medicineUnit as unitName, b.[taxprice] as unitPrice, abs(b.[taxtotal]) as "
         "totalPrice, b.[batchcode] as batchNumber, " +
         OptDate("b.[productdate]") + " as productionDate, " + OptDate("b.[validdate]") + " as expiringDate" + nl +
         " from [b_productDetail] b with(nolock) inner join taveloMedicine c with(nolock) on "
         "c.medicineCode=cast(b.p_id as varchar(100))" +
         nl + " where b.[billId] = '" + key + "' and c.allowFlag=1 " + nl + " order by b.rowIndex " + nl;
}

// Expected mark: stores flag only on rows still unflagged. The predicate ends at the opening
// quote, and key must already be escaped.
std::string Mark(const std::string& flag, const std::string& predicate, const std::string& key) {
  return " update [billidx] set [taveloFlag]='" + flag + "', [taveloTime]=getdate() where isnull([taveloFlag],0)=0 " +
         predicate + key + "' " + nl;
}

// Document records as the push cycle fills them from a header row: the id
// in the id field, the header's sourceOrderCode, the flag to store.
struct Doc {
  int top;
  std::string id, code, flag;
};
// Each of these helpers copies a Doc into one record type and leaves every other field at its
// default.
TTaveloStockIn In(const Doc& d) {
  TTaveloStockIn r;
  r.topCount = d.top, r.stockInId = d.id, r.sourceOrderCode = d.code, r.uploadFlag = d.flag;
  return r;
}
TTaveloStockOut Out(const Doc& d) {
  TTaveloStockOut r;
  r.topCount = d.top, r.stockOutId = d.id, r.sourceOrderCode = d.code, r.uploadFlag = d.flag;
  return r;
}
TTaveloSaleOrder Sale(const Doc& d) {
  TTaveloSaleOrder r;
  r.topCount = d.top, r.saleOrderId = d.id, r.sourceOrderCode = d.code, r.uploadFlag = d.flag;
  return r;
}
TTaveloSaleOrderReturned Ret(const Doc& d) {
  TTaveloSaleOrderReturned r;
  r.topCount = d.top, r.saleOrderReturnedId = d.id, r.sourceOrderCode = d.code, r.uploadFlag = d.flag;
  return r;
}

// billstates 4 reverses the direction: type 20 counts as stock in unless billstates is 4, type 21
// only when it is 4. The out, sale and return predicates mirror this.
const char* kInType0 = "( (a.[billType]=20 and a.[billstates]<>4) or (a.[billType]=21 and a.[billstates]=4) )";
const char* kOutType0 = "( (a.[billType]=21 and a.[billstates]<>4) or (a.[billType]=20 and a.[billstates]=4) )";
const char* kSaleType0 = "( (a.[billType]=12 and a.[billstates]<>4) or (a.[billType]=13 and a.[billstates]=4) )";
const char* kReturnType0 = "( (a.[billType]=13 and a.[billstates]<>4) or (a.[billType]=12 and a.[billstates]=4) )";

TEST(UnitErpTeenySoft, DocumentsInBothVariants) {
  for (int ordinal : {7, 11}) {
    const int variant = ordinal == 11 ? 1 : 0;
    SCOPED_TRACE(variant);
    const ErpAdapter& a = At(ordinal, variant);
    const bool byClass = variant == 0;
    // Covers zero, negative and positive limits; limit turns each of these into what Top expects.
    for (int top : {0, -5, 300}) {
      SCOPED_TRACE(top);
      const int limit = top > 0 ? top : 0;
      // Stock-in and sale headers honour the limit. The stock-out and return headers are expected
      // with no top whatever topCount is.
      EXPECT_EQ(a.StockInHeaderSql(In({top, "", "", ""})),
                BillHeader(limit, "stockInId", kCaseCode, kTeenyAmounts, kInType0, "order by a.[billnumber]"));
      EXPECT_EQ(a.StockOutHeaderSql(Out({top, "", "", ""})),
                BillHeader(0, "stockOutId", kCaseCode, kTeenyAmounts, kOutType0, "order by a.billid, a.[billnumber]"));
      EXPECT_EQ(a.SaleOrderHeaderSql(Sale({top, "", "", ""})),
                VipHeader(limit, "saleOrderId", kTeenyAmounts, kSaleType0));
      EXPECT_EQ(a.SaleOrderReturnedHeaderSql(Ret({top, "", "", ""})),
                VipHeader(0, "saleOrderReturnedId", kTeenyAmounts, kReturnType0));
    }
    // Lines and marks select the document by the header id, not by its number.
    const Doc d = {0, "41'2", "NO-41", "1"};
    // The id 41'2 is escaped to 41''2 in both lines and marks, and the code NO-41 never appears.
    EXPECT_EQ(a.StockInItemSql(In(d), variant), DetailItems(byClass, "b.[quantity]", "b.[total]", "41''2"));
    // Stock-out and sale lines negate quantity and total with -1*, while in and return lines keep
    // the stored sign.
    EXPECT_EQ(a.StockOutItemSql(Out(d), variant),
              DetailItems(byClass, "-1*b.[quantity]", "-1*b.[total]", "41''2"));
    EXPECT_EQ(a.SaleOrderItemSql(Sale(d), variant),
              DetailItems(byClass, "-1*b.[quantity]", "-1*b.[total]", "41''2"));
    EXPECT_EQ(a.SaleOrderReturnedItemSql(Ret(d), variant),
              DetailItems(byClass, "b.[quantity]", "b.[total]", "41''2"));
    EXPECT_EQ(a.StockInMarkSql(In(d)), Mark("1", "   and billid = '", "41''2"));
    // The mark predicates differ only by three or four leading spaces, and the exact comparison
    // checks that too.
    EXPECT_EQ(a.StockOutMarkSql(Out(d)), Mark("1", "    and billid = '", "41''2"));
    EXPECT_EQ(a.SaleOrderMarkSql(Sale(d)), Mark("1", "   and billid = '", "41''2"));
    EXPECT_EQ(a.SaleOrderReturnedMarkSql(Ret(d)), Mark("1", "    and billid = '", "41''2"));
    // The pharmacy operations are members compared with nullptr, and these adapters leave both of
    // them null.
    EXPECT_EQ(a.PharmacyMarkSql, nullptr);
    EXPECT_EQ(a.PharmacyQuerySql, nullptr);
  }
}

TEST(UnitErpSeaFly, Documents) {
  const ErpAdapter& a = At(12, 0);
  // seaFly uses the sign of billqty where teenySoft uses billstates: a type-13 bill with a
  // negative quantity counts as stock in.
  const char* inType = "( (a.[billType]=12 and a.[billqty]>=0) or (a.[billType]=13 and a.[billqty]<0) )";
  for (int top : {0, -1, 300}) {
    SCOPED_TRACE(top);
    const int limit = top > 0 ? top : 0;
    EXPECT_EQ(a.StockInHeaderSql(In({top, "", "", ""})),
              BillHeader(limit, "stockInId", kCaseCode, kSeaFlyAmounts, inType, "order by a.[billnumber]"));
    EXPECT_EQ(a.StockOutHeaderSql(Out({top, "", "", ""})),
              BillHeader(0, "stockOutId", kCaseCode, kSeaFlyAmounts,
                         "( (a.[billType]=13 and a.[billqty]>=0) or (a.[billType]=12 and a.[billqty]<0) )",
                         "order by a.billid, a.[billnumber]"));
    EXPECT_EQ(a.SaleOrderHeaderSql(Sale({top, "", "", ""})),
              VipHeader(limit, "saleOrderId", kSeaFlyAmounts, "( a.[billType]=40 and a.[billqty]>=0 )"));
    EXPECT_EQ(a.SaleOrderReturnedHeaderSql(Ret({top, "", "", ""})),
              VipHeader(0, "saleOrderReturnedId", kSeaFlyAmounts, "a.[billType]=40 and a.[billqty]<0"));
  }
  // The flag -1 is stored as given. For seaFly the four line queries are identical text.
  const Doc d = {0, "9", "X-9", "-1"};
  EXPECT_EQ(a.StockInItemSql(In(d), 0), SeaFlyItems("9"));
  EXPECT_EQ(a.StockOutItemSql(Out(d), 0), SeaFlyItems("9"));
  EXPECT_EQ(a.SaleOrderItemSql(Sale(d), 0), SeaFlyItems("9"));
  EXPECT_EQ(a.SaleOrderReturnedItemSql(Ret(d), 0), SeaFlyItems("9"));
  EXPECT_EQ(a.StockInMarkSql(In(d)), Mark("-1", "   and billid = '", "9"));
  EXPECT_EQ(a.StockOutMarkSql(Out(d)), Mark("-1", "    and billid = '", "9"));
  EXPECT_EQ(a.SaleOrderMarkSql(Sale(d)), Mark("-1", "   and billid = '", "9"));
  EXPECT_EQ(a.SaleOrderReturnedMarkSql(Ret(d)), Mark("-1", "    and billid = '", "9"));
  EXPECT_EQ(a.PharmacyMarkSql, nullptr);
  EXPECT_EQ(a.PharmacyQuerySql, nullptr);
}

TEST(UnitErpTeenySoftBusiness, Documents) {
  const ErpAdapter& a = At(10, 0);
  for (int top : {0, -300, 300}) {
    SCOPED_TRACE(top);
    const int limit = top > 0 ? top : 0;
    // Business uses balanceMode 1 and -1 where teenySoft uses billstates, with kJoinedCode as the
    // document code.
    EXPECT_EQ(a.StockInHeaderSql(In({top, "", "", ""})),
              BillHeader(limit, "stockInId", kJoinedCode, kTeenyAmounts,
                         "( (a.[billType]=20 and a.[balanceMode]=1) or (a.[billType]=21 and a.[balanceMode]=-1) )",
                         "order by a.[billnumber]"));
    EXPECT_EQ(a.StockOutHeaderSql(Out({top, "", "", ""})),
              BillHeader(0, "stockOutId", kJoinedCode, kTeenyAmounts,
                         "( (a.[billType]=21 and a.balanceMode=1) or (a.billType=20 and a.balanceMode=-1) )",
                         "order by a.[billnumber]"));
    EXPECT_EQ(a.SaleOrderHeaderSql(Sale({top, "", "", ""})),
              CustomerHeader(limit, "saleOrderId",
                             "( (a.[billType]=10 and a.balanceMode=1) or (a.billType=11 and a.balanceMode=-1) )"));
    EXPECT_EQ(a.SaleOrderReturnedHeaderSql(Ret({top, "", "", ""})),
              CustomerHeader(0, "saleOrderReturnedId",
                             "( (a.[billType]=11 and a.balanceMode=1) or (a.billType=10 and a.balanceMode=-1) )"));
  }
  // Lines by the header id, marks by sourceOrderCode.
  const Doc d = {0, "77", "P'O-77", "1"};
  EXPECT_EQ(a.StockInItemSql(In(d), 0), DetailItems(false, "b.[quantity]", "b.[total]", "77"));
  EXPECT_EQ(a.StockOutItemSql(Out(d), 0), DetailItems(false, "-1*b.[quantity]", "-1*b.[total]", "77"));
  // Sale lines take abs of quantity but still negate the total, while stock-out lines negate both.
  EXPECT_EQ(a.SaleOrderItemSql(Sale(d), 0), DetailItems(false, "abs(b.[quantity])", "-1*b.[total]", "77"));
  EXPECT_EQ(a.SaleOrderReturnedItemSql(Ret(d), 0), DetailItems(false, "b.[quantity]", "b.[total]", "77"));
  // Business marks compare the sourceOrderCode with number+'-'+id, the same form as kJoinedCode.
  // P'O-77 becomes P''O-77.
  const std::string key = "    and billnumber+'-'+cast(billid as varchar(100)) = '";
  EXPECT_EQ(a.StockInMarkSql(In(d)), Mark("1", key, "P''O-77"));
  EXPECT_EQ(a.StockOutMarkSql(Out(d)), Mark("1", key, "P''O-77"));
  EXPECT_EQ(a.SaleOrderMarkSql(Sale(d)), Mark("1", key, "P''O-77"));
  EXPECT_EQ(a.SaleOrderReturnedMarkSql(Ret(d)), Mark("1", key, "P''O-77"));
}

TEST(UnitErpTeenySoftBusiness, Pharmacies) {
  const ErpAdapter& a = At(10, 0);
  TTaveloPharmacy p;
  p.pharmacyCode = " C'7 ";  // a key: not trimmed, quotes doubled
  p.uploadFlag = "0";        // not the value stored
  // The mark updates clients directly, not billidx, and compares the cast client_id with the
  // escaped code, surrounding spaces kept.
  EXPECT_EQ(a.PharmacyMarkSql(p),
            " update [clients] set taveloFlag=1, taveloTime=getdate() where cast([client_id] as varchar(100))= ' C''7 '");

  // The left join lists clients that are not yet in taveloPharmacy, with allowFlag 0. The address
  // falls back to addressZC when it is null.
  const std::string head =
      "SELECT 0 as pharmacyId, a.[client_id] as pharmacyCode, a.[Name] as pharmacyName, "
      "isnull(a.[address], a.[addressZC]) as pharmacyAddress, isnull(b.allowFlag, 0) as allowFlag, "
      "b.allowTime as allowTime, isnull(b.uploadFlag,0) as uploadFlag, b.uploadTime as uploadTime, "
      "b.uploadNote as uploadNote" +
      nl +
      "from [clients] a with(nolock) left join taveloPharmacy b with(nolock) on "
      "b.pharmacyCode=cast(a.[client_id] as varchar(100))" +
      nl + "where deleted<>1 ";
  const std::string tail = nl + "order by a.[client_id] " + nl;
  TTaveloPharmacy none;
  // A name of only spaces is trimmed to empty and adds no clause.
  none.pharmacyName = "  ";
  EXPECT_EQ(a.PharmacyQuerySql(none), head + tail);
  TTaveloPharmacy f;
  f.pharmacyCode = " 12 ";
  f.pharmacyName = "康'";
  f.pharmacyAddress = "路";
  f.allowFlag = "1";
  f.uploadFlag = "0";
  // Expected clause order: the trimmed code, then the name in Name and alias with its quote
  // doubled, then the address. uploadFlag filters the clients' own taveloFlag, and allowFlag
  // filters taveloPharmacy.
  EXPECT_EQ(a.PharmacyQuerySql(f), head + " and cast(a.[client_id] as varchar(100))='12'" +
                                       " and (a.[Name] like '%康''%'      or a.[alias] like '%康''%')" +
                                       " and a.[address] like '%路%'" + " and isnull(a.[taveloFlag],0) = '0'" +
                                       " and isnull(b.[allowFlag],0) = '1'" + tail);
}

}  // namespace
}  // namespace tavelo
