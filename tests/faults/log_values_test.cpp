// How the log inserts fit ERP values to their columns, in both dialects.
#include <gtest/gtest.h>

#include "store/LogStoreCatalogue.h"
#include "store/LogStoreDocuments.h"
#include "store/LogStoreValues.h"

namespace tavelo {
namespace {

using store::DecimalLiteral;
using store::FitText;
using store::IntegerLiteral;

// For MySQL the size counts characters (code points), and for SQL Server it counts GBK bytes, so
// "阿莫西林胶囊" at size 4 keeps four characters on MySQL but only two two-byte ones on SQL Server.
TEST(LogValues, TextIsFittedToItsColumn) {
  struct Case {
    const char* name;
    std::string value;
    int size;
    Dialect dialect;
    // Expected result; a GBK character that would straddle the limit is dropped whole ("a阿莫" at 4
    // bytes: a=1, 阿=3, 莫 would reach 5).
    std::string fitted;
  } cases[] = {
      {"fits", "B'1\\", 4, Dialect::MySql, "B'1\\"},
      {"cut by characters", "阿莫西林胶囊", 4, Dialect::MySql, "阿莫西林"},
      {"cut by GBK bytes", "阿莫西林胶囊", 4, Dialect::MsSql, "阿莫"},
      {"odd GBK byte left out", "a阿莫", 4, Dialect::MsSql, "a阿"},
      {"emoji kept", "B😀1", 10, Dialect::MySql, "B😀1"},
      {"extension B kept", "𠮷野家", 10, Dialect::MySql, "𠮷野家"},
      {"emoji on SQL Server", "B😀1", 10, Dialect::MsSql, "B?1"},
      {"emoji counts one", "😀😀😀", 2, Dialect::MySql, "😀😀"},
      {"cut before an emoji", "ab😀", 2, Dialect::MySql, "ab"},
      {"emoji at the limit", "ab😀", 3, Dialect::MySql, "ab😀"},
      {"overlong four bytes", std::string("a\xf0\x80\x80\x80z"), 10, Dialect::MySql, "a?z"},
      {"beyond U+10FFFF", std::string("a\xf4\x90\x80\x80z"), 10, Dialect::MySql, "a?z"},
      {"not UTF-8", std::string("a\xff\xc3z"), 10, Dialect::MySql, "a??z"},
      {"cut emoji sequence", std::string("a\xf0\x9f"), 10, Dialect::MySql, "a?"},
      {"surrogate", std::string("a\xed\xa0\x80"), 10, Dialect::MySql, "a???"},
      {"three bytes kept", "€✓", 2, Dialect::MySql, "€✓"},
      {"blanks kept", " A01 ", 100, Dialect::MySql, " A01 "},
  };
  // Invalid UTF-8 becomes '?' as the cases show: one per stray byte in "not UTF-8" and the
  // surrogate, and one for a whole overlong, out-of-range or cut four-byte sequence.
  for (const auto& c : cases) EXPECT_EQ(FitText(c.value, c.size, c.dialect), c.fitted) << c.name;
}

// Accepted numbers come back as quoted text literals; anything else, including blanks, exponents,
// commas or a lone sign or point, becomes the bare NULL.
TEST(LogValues, NumbersTheColumnCannotHoldAreNull) {
  struct Case {
    const char* value;
    const char* decimal;  // numeric(18,2)
    const char* integer;
  } cases[] = {
      {"7", "'7'", "'7'"},
      {" -7.25 ", "'-7.25'", "NULL"},
      {"+3", "'+3'", "'+3'"},
      {".5", "'.5'", "NULL"},
      {"0.123456", "'0.123456'", "NULL"},
      {"", "NULL", "NULL"},
      {"  ", "NULL", "NULL"},
      {"8元", "NULL", "NULL"},
      {"1e3", "NULL", "NULL"},
      {"12,5", "NULL", "NULL"},
      {"1.2.3", "NULL", "NULL"},
      {"-", "NULL", "NULL"},
      {".", "NULL", "NULL"},
      {"0'; drop table x; --", "NULL", "NULL"},
      {"1234567890123456", "'1234567890123456'", "NULL"},
      {"12345678901234567", "NULL", "NULL"},
      {"0001234567890123456.5", "'0001234567890123456.5'", "NULL"},
      {"2147483647", "'2147483647'", "'2147483647'"},
      {"2147483648", "'2147483648'", "NULL"},
      {"-2147483648", "'-2147483648'", "'-2147483648'"},
  };
  // Each value is checked against both forms, so one table shows where the decimal and the integer
  // rules part.
  for (const auto& c : cases) {
    // Leading zeros and extra fraction digits do not make it NULL ("0001234567890123456.5"
    // passes), but a 17th integer digit does, since 18-2 leaves 16.
    EXPECT_EQ(DecimalLiteral(c.value, 18, 2, Dialect::MySql), c.decimal) << c.value;
    // Only whole numbers within 32-bit range pass: 2147483647 and -2147483648 do, 2147483648 and
    // "-7.25" do not.
    EXPECT_EQ(IntegerLiteral(c.value, Dialect::MsSql), c.integer) << c.value;
  }
}

// The whole insert: only the values change, the statement keeps its shape.
TEST(LogValues, SaleInsertOnSqlServerCarriesNullsAndFittedTexts) {
  TTaveloErp erp;
  // This dialect gives bracketed names and getdate(); the mysql-odbc type below gives bare names
  // and sysdate().
  erp.dbType = "mssql2008";
  TTaveloSaleOrder s;
  s.SaleOrderFlag = "1";
  s.sourceOrderCode = "LS'1";
  s.orderTime = "2020-05-05 10:00:00";
  s.orderAmount = "8";
  // Empty, non-numeric ("x") and unit-suffixed ("8元") amounts all become NULL in the expected
  // values list.
  s.couponAmount = "";
  s.payAmount = "x";
  s.patientName = std::string(60, 'a') + "王";  // 62 GBK bytes
  s.itemNo = "1";
  s.medicineCode = "G001";
  s.quantity = "2";
  s.unitName = "盒";
  s.unitPrice = "";
  s.totalPrice = "8元";
  // The emoji has no GBK form, so it is sent as '?'.
  s.batchNumber = "B😀1";
  const std::string nl = "\r\n";
  // The quote in "LS'1" is doubled, and each line of the statement ends with CRLF.
  const std::string expected =
      "  insert into [taveloSaleOrder]([SaleOrderFlag], [sourceOrderCode], [pharmacyCode], [pharmacyName], "
      "[orderTime], " + nl +
      "    [orderAmount], [couponAmount], [payAmount], [patientMobile], [patientName], [patientSex], [patientAge], " +
      nl + "    [itemNo], [medicineCode], [medicineName], [medicineCommonName], [specification], [manufacturer], "
      "[medicineUnit], " + nl +
      "    [quantity], [unitName], [unitPrice], [totalPrice], [batchNumber], [productionDate], [expiringDate], "
      "[uploadFlag], [uploadTime], [uploadNote]) " + nl + "    values(" +
      "'1','LS''1','','','2020-05-05 10:00:00','8',NULL,NULL,'','" + std::string(60, 'a') + "王','',''," +
      "'1','G001','','','','','','2','盒',NULL,NULL,'B?1','',''" + "    , 1, getdate(), '') " + nl;
  EXPECT_EQ(SaleOrderLogInsertSql(erp, s), expected);
  s.patientName += "x";  // 63 bytes; the column holds 100
  EXPECT_NE(SaleOrderLogInsertSql(erp, s).find(std::string(60, 'a') + "王x'"), std::string::npos);
  s.patientName = std::string(99, 'a') + "王";  // 101 bytes: the last character does not fit
  // The closing quote right after the 99 letters shows that 王 is dropped whole rather than split.
  EXPECT_NE(SaleOrderLogInsertSql(erp, s).find("'" + std::string(99, 'a') + "',"), std::string::npos);
}

TEST(LogValues, StockInsertWithoutAQuantityStoresNull) {
  TTaveloErp erp;
  erp.dbType = "mysql-odbc";
  TTaveloStock s;
  s.medicineCode = "G001";
  // An empty quantity becomes NULL rather than ''.
  s.stockQuantity = "";
  EXPECT_EQ(StockLogInsertSql(erp, s),
            "  insert into taveloStock(medicineCode, stockQuantity, uploadFlag, uploadTime, uploadNote) \r\n"
            "    values('G001',NULL    , 1, sysdate(), '') \r\n");
}

}  // namespace
}  // namespace tavelo
