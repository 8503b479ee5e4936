// A hostile value must change only the inside of its own literal: the text
// built with it equals the text built with a harmless marker, the marker
// replaced by the escaped value. Checked for every SQL Server adapter and the
// SQL Server log store (MySQL runs for real in the database tests).
#include <gtest/gtest.h>

#include <functional>

#include "model/SqlText.h"
#include "store/UnitTaveloPlatform.h"

namespace tavelo {
namespace {

const char* kMarker = "MARKER7Q";
const std::string kHostile = "a'\\%--;b'); drop table x; --";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Builds the statement with the value; the value goes into the field(s) under test.
using Builder = std::function<std::string(const std::string& value)>;

void ExpectOnlyTheLiteralChanges(const std::string& label, const Builder& build) {
  const std::string withMarker = build(kMarker);
  if (withMarker.empty()) return;  // the kind has no such statement
  SCOPED_TRACE(label);
  ASSERT_NE(withMarker.find(kMarker), std::string::npos) << "the value is not used";
  EXPECT_EQ(build(kHostile), ReplaceAll(withMarker, kMarker, Escape(kHostile, Dialect::MsSql)));
}

TTaveloErp Kind(int ordinal) {
  TTaveloErp erp = GetErpKind(ordinal);
  erp.dbType = "mssql2000";
  return erp;
}

template <class Doc>
Doc Document(const std::string& key) {
  Doc d;
  d.sourceOrderCode = key;
  d.uploadFlag = "1";
  d.topCount = 0;
  return d;
}

TEST(SqlServerInjection, DocumentKeysInItemAndMarkStatements) {
  for (int ordinal : {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
    const TTaveloErp erp = Kind(ordinal);
    const std::string k = " ordinal " + std::to_string(ordinal);
    // Adapters key documents by number or by id; give both the value.
    auto in = [](const std::string& v) { auto d = Document<TTaveloStockIn>(v); d.stockInId = v; return d; };
    auto out = [](const std::string& v) { auto d = Document<TTaveloStockOut>(v); d.stockOutId = v; return d; };
    auto sale = [](const std::string& v) { auto d = Document<TTaveloSaleOrder>(v); d.saleOrderId = v; return d; };
    auto ret = [](const std::string& v) {
      auto d = Document<TTaveloSaleOrderReturned>(v);
      d.saleOrderReturnedId = v;
      return d;
    };
    ExpectOnlyTheLiteralChanges("StockInItem" + k, [&](auto v) { return StockInItemSourceSql(erp, in(v)); });
    ExpectOnlyTheLiteralChanges("StockInMark" + k, [&](auto v) { return StockInMarkSourceSql(erp, in(v)); });
    ExpectOnlyTheLiteralChanges("StockOutItem" + k, [&](auto v) { return StockOutItemSourceSql(erp, out(v)); });
    ExpectOnlyTheLiteralChanges("StockOutMark" + k, [&](auto v) { return StockOutMarkSourceSql(erp, out(v)); });
    ExpectOnlyTheLiteralChanges("SaleItem" + k, [&](auto v) { return SaleOrderItemSourceSql(erp, sale(v)); });
    ExpectOnlyTheLiteralChanges("SaleMark" + k, [&](auto v) { return SaleOrderMarkSourceSql(erp, sale(v)); });
    ExpectOnlyTheLiteralChanges("ReturnItem" + k, [&](auto v) { return SaleOrderReturnedItemSourceSql(erp, ret(v)); });
    ExpectOnlyTheLiteralChanges("ReturnMark" + k, [&](auto v) { return SaleOrderReturnedMarkSourceSql(erp, ret(v)); });
  }
}

TEST(SqlServerInjection, FilterValuesOfCatalogueStockAndPharmacyQueries) {
  for (int ordinal : {2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
    const TTaveloErp erp = Kind(ordinal);
    const std::string k = " ordinal " + std::to_string(ordinal);
    using MedicineField = std::string TTaveloMedicine::*;
    for (MedicineField f : {&TTaveloMedicine::medicineCode, &TTaveloMedicine::medicineName,
                            &TTaveloMedicine::manufacturer}) {
      ExpectOnlyTheLiteralChanges("MedicineSource" + k, [&](const std::string& v) {
        TTaveloMedicine m;
        m.*f = v;
        return MedicineSourceSql(erp, m);
      });
    }
    using StockField = std::string TTaveloStock::*;
    for (StockField f : {&TTaveloStock::medicineCode, &TTaveloStock::medicineName, &TTaveloStock::manufacturer}) {
      ExpectOnlyTheLiteralChanges("StockSource" + k, [&](const std::string& v) {
        TTaveloStock s;
        s.*f = v;
        return StockSourceSql(erp, s);
      });
    }
    using PharmacyField = std::string TTaveloPharmacy::*;
    for (PharmacyField f : {&TTaveloPharmacy::pharmacyCode, &TTaveloPharmacy::pharmacyName,
                            &TTaveloPharmacy::pharmacyAddress}) {
      ExpectOnlyTheLiteralChanges("PharmacySource" + k, [&](const std::string& v) {
        TTaveloPharmacy p;
        p.*f = v;
        return PharmacySourceSql(erp, p);
      });
    }
  }
}

TEST(SqlServerInjection, ErpValuesInLogInserts) {
  const TTaveloErp erp = Kind(4);
  // Every text of a line as it came from the ERP.
  auto line = [](auto record, const std::string& v) {
    record.sourceOrderCode = v;
    record.medicineCode = v;
    record.medicineName = v;
    record.manufacturer = v;
    record.batchNumber = v;
    record.quantity = v;
    record.totalPrice = v;
    record.orderTime = v;
    return record;
  };
  ExpectOnlyTheLiteralChanges("StockInLogInsert",
                              [&](auto v) { return StockInLogInsertSql(erp, line(TTaveloStockIn{}, v)); });
  ExpectOnlyTheLiteralChanges("StockOutLogInsert",
                              [&](auto v) { return StockOutLogInsertSql(erp, line(TTaveloStockOut{}, v)); });
  ExpectOnlyTheLiteralChanges("SaleOrderLogInsert", [&](auto v) {
    auto r = line(TTaveloSaleOrder{}, v);
    r.patientName = v;
    r.pharmacyName = v;
    return SaleOrderLogInsertSql(erp, r);
  });
  ExpectOnlyTheLiteralChanges("SaleOrderReturnedLogInsert", [&](auto v) {
    auto r = line(TTaveloSaleOrderReturned{}, v);
    r.patientMobile = v;
    return SaleOrderReturnedLogInsertSql(erp, r);
  });
  ExpectOnlyTheLiteralChanges("StockLogInsert", [&](auto v) {
    TTaveloStock s;
    s.medicineCode = v;
    s.stockQuantity = v;
    return StockLogInsertSql(erp, s);
  });
  ExpectOnlyTheLiteralChanges("MedicineUploaded", [&](auto v) {
    TTaveloMedicine m;
    m.medicineCode = v;
    m.uploadFlag = "1";
    m.medicineName = v;
    m.manufacturer = v;
    return MedicineUploadedSql(erp, m);
  });
  ExpectOnlyTheLiteralChanges("MedicineAllow", [&](auto v) {
    TTaveloMedicine m;
    m.medicineCode = v;
    m.allowFlag = "1";
    m.medicineName = v;
    return MedicineAllowSql(erp, m);
  });
  ExpectOnlyTheLiteralChanges("PharmacyAllow", [&](auto v) {
    TTaveloPharmacy p;
    p.pharmacyCode = v;
    p.pharmacyName = v;
    p.pharmacyAddress = v;
    p.allowFlag = "1";
    return PharmacyAllowSql(Kind(10), p);
  });
}

}  // namespace
}  // namespace tavelo
