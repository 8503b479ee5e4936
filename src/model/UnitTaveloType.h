// Records passed between every layer, and the compiled-in ERP registry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavelo {

// ERP kind descriptor with the connection settings of its database.
struct TTaveloErp {
  std::uint8_t ordinal = 0;  // 0 = no kind chosen, 10 = business mode
  std::string code;
  std::string displayName;
  std::string systemName;
  std::string version;
  std::string company;
  std::string dbType;
  std::string initDbName;
  std::string dbLoginType;  // "0" Windows authentication, "1" database login
  std::string dbIp;         // host, host\instance, IP; DSN name for mysql-odbc
  std::string dbPort;
  std::string dbUser;
  std::string dbPwd;
  std::string dbName;
  std::string prepareStep;  // step selector of multi-statement MySQL work
};

struct TTaveloConfig {
  std::string configId;
  std::string configKey;
  std::string configValue;
  std::string configNote;
  std::string configTime;  // as the database returned it
};

struct TTaveloMedicine {
  std::string medicineId;
  std::string medicineCode;
  std::string medicineName;
  std::string medicineCommonName;
  std::string specification;
  std::string manufacturer;
  std::string medicineUnit;
  std::string allowFlag;
  std::string allowTime;
  std::string uploadFlag;
  std::string uploadTime;
  std::string uploadNote;
  std::string uploadBill;
};

struct TTaveloStock {
  std::string stockId;
  std::string medicineCode;
  std::string medicineName;
  std::string medicineCommonName;
  std::string specification;
  std::string manufacturer;
  std::string medicineUnit;
  std::string stockQuantity;
  std::string uploadFlag;
  std::string uploadTime;
  std::string uploadNote;
};

// Item line fields shared by every document record.
struct TTaveloDocumentLine {
  std::string itemNo;
  std::string medicineCode;
  std::string medicineName;
  std::string medicineCommonName;
  std::string specification;
  std::string manufacturer;
  std::string medicineUnit;
  std::string quantity;
  std::string unitName;
  std::string unitPrice;
  std::string totalPrice;
  std::string batchNumber;
  std::string productionDate;
  std::string expiringDate;
};

struct TTaveloStockIn : TTaveloDocumentLine {
  std::int32_t topCount = 0;
  std::string stockInId;
  std::string sourceOrderCode;
  std::string orderTime;
  std::string orderAmount;
  std::string couponAmount;
  std::string payAmount;
  std::string uploadFlag;
  std::string uploadTime;
  std::string uploadNote;
};

struct TTaveloStockOut : TTaveloDocumentLine {
  std::int32_t topCount = 0;
  std::string stockOutId;
  std::string sourceOrderCode;
  std::string orderTime;
  std::string orderAmount;
  std::string couponAmount;
  std::string payAmount;
  std::string uploadFlag;
  std::string uploadTime;
  std::string uploadNote;
};

struct TTaveloSaleFields : TTaveloDocumentLine {
  std::int32_t topCount = 0;
  std::string SaleOrderFlag;  // "1" pharmacy mode, "2" business mode
  std::string sourceOrderCode;
  std::string pharmacyCode;
  std::string pharmacyName;
  std::string orderTime;
  std::string orderAmount;
  std::string couponAmount;
  std::string payAmount;
  std::string patientMobile;
  std::string patientName;
  std::string patientSex;
  std::string patientAge;
  std::string uploadFlag;
  std::string uploadTime;
  std::string uploadNote;
};

struct TTaveloSaleOrder : TTaveloSaleFields {
  std::string saleOrderId;
};

struct TTaveloSaleOrderReturned : TTaveloSaleFields {
  std::string saleOrderReturnedId;
};

struct TTaveloPharmacy {
  std::string pharmacyId;
  std::string pharmacyCode;
  std::string pharmacyName;
  std::string pharmacyAddress;
  std::string allowFlag;
  std::string allowTime;
  std::string uploadFlag;
  std::string uploadTime;
  std::string uploadNote;
};

constexpr int kErpKindCount = 15;  // ordinals 0..14
constexpr int kBusinessOrdinal = 10;

// Registry row for ordinal; anything outside 1..14 gives row 0.
TTaveloErp GetErpKind(int ordinal);
std::vector<std::string> ErpKindNames();

// Fields of a record by their names, for the command line and listings.
template <class R>
struct FieldDef {
  const char* name;
  std::function<std::string(const R&)> get;
  std::function<void(R&, const std::string&)> set;  // throws std::invalid_argument
};

template <class R>
const std::vector<FieldDef<R>>& FieldsOf();
template <>
const std::vector<FieldDef<TTaveloErp>>& FieldsOf<TTaveloErp>();
template <>
const std::vector<FieldDef<TTaveloConfig>>& FieldsOf<TTaveloConfig>();
template <>
const std::vector<FieldDef<TTaveloMedicine>>& FieldsOf<TTaveloMedicine>();
template <>
const std::vector<FieldDef<TTaveloStock>>& FieldsOf<TTaveloStock>();
template <>
const std::vector<FieldDef<TTaveloStockIn>>& FieldsOf<TTaveloStockIn>();
template <>
const std::vector<FieldDef<TTaveloStockOut>>& FieldsOf<TTaveloStockOut>();
template <>
const std::vector<FieldDef<TTaveloSaleOrder>>& FieldsOf<TTaveloSaleOrder>();
template <>
const std::vector<FieldDef<TTaveloSaleOrderReturned>>& FieldsOf<TTaveloSaleOrderReturned>();
template <>
const std::vector<FieldDef<TTaveloPharmacy>>& FieldsOf<TTaveloPharmacy>();

// Sets one field by name; false when the record has no such field.
template <class R>
bool SetField(R& record, const std::string& name, const std::string& value) {
  for (const auto& f : FieldsOf<R>()) {
    if (name == f.name) {
      f.set(record, value);
      return true;
    }
  }
  return false;
}

}  // namespace tavelo
