/*
 * Holds the compiled-in registry of ERP kinds and a table of named fields for each record type.
 * GetErpKind copies one registry row into a TTaveloErp and leaves the connection settings empty.
 * ErpKindNames lists the display names in ordinal order. Each FieldsOf specialisation builds its
 * table once, on first call, from macros that pair a field's name with a getter that returns it as
 * text and a setter that parses text into it. SetField walks that table, and a table's order is
 * also the order of listings.
 */
#include "model/UnitTaveloType.h"

#include <array>
#include <stdexcept>

namespace tavelo {

namespace {

// One registry entry. The pointers refer to string literals, so the rows stay valid for the whole
// program.
struct RegistryRow {
  const char* code;
  const char* displayName;
  const char* systemName;
  const char* version;
  const char* company;
  const char* dbType;
  const char* initDbName;
};

// Values as the installed base knows them, repetitions included.
const std::array<RegistryRow, kErpKindCount> kRegistry = {{
    {"", "- 请选择 -", "", "", "", "", ""},
    {"tavelo", "TaveloGSP", "TaveloGSP管理系统", "v1", "Tavelo科技有限公司", "mssql2000", "taveloErp"},
    {"xtd", "商国风暴GSP", "商国风暴GSP管理系统", "v9", "Tavelo科技有限公司", "mssql2000", "Med_XtdDTYD"},
    {"nfky", "药客满GSP", "药客满GSP管理系统", "v0", "厦门南方科宇科技有限公司", "mysql-odbc", ""},
    {"hydee", "海典软件GSP", "上海海典软件股份有限公司", "v0", "上海海典软件股份有限公司", "mssql2008", "hydee"},
    {"shb", "商博GSP", "商博医药GSP管理软件", "v9", "福州商博软件有限公司", "mssql2000", "medicine"},
    {"chainEnt", "药博士GSP", "药博士医药企业GSP管理系统", "v8.5", "深圳市世纪商通计算机科技有限公司", "mssql2000",
     "medicine"},
    {"teenySoft", "v8药易通GSP", "卓越精算数据领航供应链分销管理系统", "v8.8.2.5", "成都天力卓越软件股份有限公司",
     "mssql2000", "TSDATA"},
    {"bw8848", "百威9000V6GSP", "百威9000V6GSP医药管理软件", "v6", "深圳市智百威科技发展有限公司", "mssql2000",
     "bw9kyypro"},
    {"victop", "维涛软件GSP", "维涛GSP管理系统", "v9", "厦门维涛信息技术有限公司", "mssql2000", "victop"},
    {"teenySoftBusiness", "v9药易通批发版GSP", "卓越精算数据领航供应链分销管理系统", "v9",
     "成都天力卓越软件股份有限公司", "mssql2000", "TSDATA"},
    {"teenySoftPkid", "v8药易通GSP单店版", "卓越精算数据领航供应链分销管理系统", "v8.8.2.5",
     "成都天力卓越软件股份有限公司", "mssql2000", "TSDATA"},
    {"seaFly", "v5海翔药业版GSP", "海翔药业管理软件", "v5.9", "成都海翔软件有限公司", "mssql2000", "seaFlySoft"},
    {"boXin", "v8博信GSP", "博信医药管理系统", "v8.271.2", "博信医药管理系统", "mssql2000", "ydgl"},
    {"honwer", "v7鸿威GSP", "鸿威医药管理系统", "v7", "鸿威医药管理系统", "mssql2000", "hwyyv7_01"},
}};

// Accepts only text that stoll reads to its end: "42" gives 42, while "12a" stops after two
// characters and throws. Values outside the 32-bit range throw as well. stoll skips leading
// whitespace, so " 42" is accepted.
int ParseInt32(const std::string& v) {
  std::size_t used = 0;
  long long n = std::stoll(v, &used);  // throws std::invalid_argument
  // The message carries the whole rejected text.
  if (used != v.size() || n < INT32_MIN || n > INT32_MAX) throw std::invalid_argument("not a 32-bit integer: " + v);
  return static_cast<int>(n);
}

}  // namespace

TTaveloErp GetErpKind(int ordinal) {
  // Ordinal 0 and anything outside 1..14 both land on row 0, whose code and database fields are
  // empty. For example, 15 or -1 give that row.
  if (ordinal < 1 || ordinal >= kErpKindCount) ordinal = 0;
  const RegistryRow& row = kRegistry[static_cast<std::size_t>(ordinal)];
  // dbLoginType through prepareStep are not in the registry and stay empty here.
  TTaveloErp erp;
  erp.ordinal = static_cast<std::uint8_t>(ordinal);
  erp.code = row.code;
  erp.displayName = row.displayName;
  erp.systemName = row.systemName;
  erp.version = row.version;
  erp.company = row.company;
  erp.dbType = row.dbType;
  erp.initDbName = row.initDbName;
  return erp;
}

std::vector<std::string> ErpKindNames() {
  std::vector<std::string> names;
  // Row 0 is included, so entry i of the list is the name for ordinal i.
  for (const auto& row : kRegistry) names.emplace_back(row.displayName);
  return names;
}

// The getter returns a copy of the member. The setter assigns the text unchanged, so a text field
// never throws.
#define TAVELO_TEXT_FIELD(R, f) \
  FieldDef<R> { #f, [](const R& r) { return r.f; }, [](R& r, const std::string& v) { r.f = v; } }
// The setter parses through ParseInt32 and converts to the member's declared type, so "7" stores 7
// and "x" throws std::invalid_argument.
#define TAVELO_INT_FIELD(R, f)                                                \
  FieldDef<R> {                                                               \
    #f, [](const R& r) { return std::to_string(r.f); },                       \
        [](R& r, const std::string& v) { r.f = decltype(r.f)(ParseInt32(v)); } \
  }
// These are the item line fields of TTaveloDocumentLine, placed in each document table between
// payAmount and uploadFlag.
#define TAVELO_LINE_FIELDS(R)                                                                      \
  TAVELO_TEXT_FIELD(R, itemNo), TAVELO_TEXT_FIELD(R, medicineCode), TAVELO_TEXT_FIELD(R, medicineName), \
      TAVELO_TEXT_FIELD(R, medicineCommonName), TAVELO_TEXT_FIELD(R, specification),                \
      TAVELO_TEXT_FIELD(R, manufacturer), TAVELO_TEXT_FIELD(R, medicineUnit),                      \
      TAVELO_TEXT_FIELD(R, quantity), TAVELO_TEXT_FIELD(R, unitName), TAVELO_TEXT_FIELD(R, unitPrice), \
      TAVELO_TEXT_FIELD(R, totalPrice), TAVELO_TEXT_FIELD(R, batchNumber),                         \
      TAVELO_TEXT_FIELD(R, productionDate), TAVELO_TEXT_FIELD(R, expiringDate)

template <>
const std::vector<FieldDef<TTaveloErp>>& FieldsOf<TTaveloErp>() {
  using R = TTaveloErp;
  // The table is built on the first call, and C++ makes that initialisation happen once even
  // across threads.
  static const std::vector<FieldDef<R>> fields = {
      FieldDef<R>{"ordinal", [](const R& r) { return std::to_string(r.ordinal); },
                  [](R& r, const std::string& v) {
                    // ordinal has its own setter because it is an 8-bit field: 300 passes
                    // ParseInt32 and is refused here instead of wrapping to 44. Any value 0..255
                    // is accepted, not only the registry's 0..14.
                    int n = ParseInt32(v);
                    if (n < 0 || n > 255) throw std::invalid_argument("ordinal out of range: " + v);
                    r.ordinal = static_cast<std::uint8_t>(n);
                  }},
      TAVELO_TEXT_FIELD(R, code),        TAVELO_TEXT_FIELD(R, displayName), TAVELO_TEXT_FIELD(R, systemName),
      TAVELO_TEXT_FIELD(R, version),     TAVELO_TEXT_FIELD(R, company),     TAVELO_TEXT_FIELD(R, dbType),
      TAVELO_TEXT_FIELD(R, initDbName),  TAVELO_TEXT_FIELD(R, dbLoginType), TAVELO_TEXT_FIELD(R, dbIp),
      TAVELO_TEXT_FIELD(R, dbPort),      TAVELO_TEXT_FIELD(R, dbUser),      TAVELO_TEXT_FIELD(R, dbPwd),
      TAVELO_TEXT_FIELD(R, dbName),      TAVELO_TEXT_FIELD(R, prepareStep),
  };
  // Returns a reference to the static table, which is valid for the whole program.
  return fields;
}

template <>
const std::vector<FieldDef<TTaveloConfig>>& FieldsOf<TTaveloConfig>() {
  using R = TTaveloConfig;
  // Config values are kept as text, configTime included, with no parsing.
  static const std::vector<FieldDef<R>> fields = {
      TAVELO_TEXT_FIELD(R, configId),   TAVELO_TEXT_FIELD(R, configKey),  TAVELO_TEXT_FIELD(R, configValue),
      TAVELO_TEXT_FIELD(R, configNote), TAVELO_TEXT_FIELD(R, configTime),
  };
  return fields;
}

template <>
const std::vector<FieldDef<TTaveloMedicine>>& FieldsOf<TTaveloMedicine>() {
  using R = TTaveloMedicine;
  static const std::vector<FieldDef<R>> fields = {
      TAVELO_TEXT_FIELD(R, medicineId),    TAVELO_TEXT_FIELD(R, medicineCode),
      TAVELO_TEXT_FIELD(R, medicineName),  TAVELO_TEXT_FIELD(R, medicineCommonName),
      TAVELO_TEXT_FIELD(R, specification), TAVELO_TEXT_FIELD(R, manufacturer),
      TAVELO_TEXT_FIELD(R, medicineUnit),  TAVELO_TEXT_FIELD(R, allowFlag),
      TAVELO_TEXT_FIELD(R, allowTime),     TAVELO_TEXT_FIELD(R, uploadFlag),
      TAVELO_TEXT_FIELD(R, uploadTime),    TAVELO_TEXT_FIELD(R, uploadNote),
      TAVELO_TEXT_FIELD(R, uploadBill),
  };
  return fields;
}

template <>
const std::vector<FieldDef<TTaveloStock>>& FieldsOf<TTaveloStock>() {
  using R = TTaveloStock;
  static const std::vector<FieldDef<R>> fields = {
      TAVELO_TEXT_FIELD(R, stockId),       TAVELO_TEXT_FIELD(R, medicineCode),
      TAVELO_TEXT_FIELD(R, medicineName),  TAVELO_TEXT_FIELD(R, medicineCommonName),
      TAVELO_TEXT_FIELD(R, specification), TAVELO_TEXT_FIELD(R, manufacturer),
      TAVELO_TEXT_FIELD(R, medicineUnit),  TAVELO_TEXT_FIELD(R, stockQuantity),
      TAVELO_TEXT_FIELD(R, uploadFlag),    TAVELO_TEXT_FIELD(R, uploadTime),
      TAVELO_TEXT_FIELD(R, uploadNote),
  };
  return fields;
}

template <>
const std::vector<FieldDef<TTaveloStockIn>>& FieldsOf<TTaveloStockIn>() {
  using R = TTaveloStockIn;
  // topCount is the only integer field here and takes the parsing setter; all other fields are
  // text.
  static const std::vector<FieldDef<R>> fields = {
      TAVELO_INT_FIELD(R, topCount),      TAVELO_TEXT_FIELD(R, stockInId),    TAVELO_TEXT_FIELD(R, sourceOrderCode),
      TAVELO_TEXT_FIELD(R, orderTime),    TAVELO_TEXT_FIELD(R, orderAmount),  TAVELO_TEXT_FIELD(R, couponAmount),
      TAVELO_TEXT_FIELD(R, payAmount),    TAVELO_LINE_FIELDS(R),              TAVELO_TEXT_FIELD(R, uploadFlag),
      TAVELO_TEXT_FIELD(R, uploadTime),   TAVELO_TEXT_FIELD(R, uploadNote),
  };
  return fields;
}

template <>
const std::vector<FieldDef<TTaveloStockOut>>& FieldsOf<TTaveloStockOut>() {
  using R = TTaveloStockOut;
  static const std::vector<FieldDef<R>> fields = {
      TAVELO_INT_FIELD(R, topCount),      TAVELO_TEXT_FIELD(R, stockOutId),   TAVELO_TEXT_FIELD(R, sourceOrderCode),
      TAVELO_TEXT_FIELD(R, orderTime),    TAVELO_TEXT_FIELD(R, orderAmount),  TAVELO_TEXT_FIELD(R, couponAmount),
      TAVELO_TEXT_FIELD(R, payAmount),    TAVELO_LINE_FIELDS(R),              TAVELO_TEXT_FIELD(R, uploadFlag),
      TAVELO_TEXT_FIELD(R, uploadTime),   TAVELO_TEXT_FIELD(R, uploadNote),
  };
  return fields;
}

// The sale and returned-sale tables differ only in their id field. SaleOrderFlag is looked up
// under exactly this spelling.
#define TAVELO_SALE_FIELDS(R, idField)                                                                    \
  TAVELO_INT_FIELD(R, topCount), TAVELO_TEXT_FIELD(R, idField), TAVELO_TEXT_FIELD(R, SaleOrderFlag),       \
      TAVELO_TEXT_FIELD(R, sourceOrderCode), TAVELO_TEXT_FIELD(R, pharmacyCode),                          \
      TAVELO_TEXT_FIELD(R, pharmacyName), TAVELO_TEXT_FIELD(R, orderTime), TAVELO_TEXT_FIELD(R, orderAmount), \
      TAVELO_TEXT_FIELD(R, couponAmount), TAVELO_TEXT_FIELD(R, payAmount), TAVELO_TEXT_FIELD(R, patientMobile), \
      TAVELO_TEXT_FIELD(R, patientName), TAVELO_TEXT_FIELD(R, patientSex), TAVELO_TEXT_FIELD(R, patientAge),  \
      TAVELO_LINE_FIELDS(R), TAVELO_TEXT_FIELD(R, uploadFlag), TAVELO_TEXT_FIELD(R, uploadTime),            \
      TAVELO_TEXT_FIELD(R, uploadNote)

template <>
const std::vector<FieldDef<TTaveloSaleOrder>>& FieldsOf<TTaveloSaleOrder>() {
  // Lookups by name compare with ==, so case matters: "saleorderid" finds nothing and SetField
  // returns false.
  static const std::vector<FieldDef<TTaveloSaleOrder>> fields = {TAVELO_SALE_FIELDS(TTaveloSaleOrder, saleOrderId)};
  return fields;
}

template <>
const std::vector<FieldDef<TTaveloSaleOrderReturned>>& FieldsOf<TTaveloSaleOrderReturned>() {
  static const std::vector<FieldDef<TTaveloSaleOrderReturned>> fields = {
      TAVELO_SALE_FIELDS(TTaveloSaleOrderReturned, saleOrderReturnedId)};
  return fields;
}

template <>
const std::vector<FieldDef<TTaveloPharmacy>>& FieldsOf<TTaveloPharmacy>() {
  using R = TTaveloPharmacy;
  // Pharmacy records have no integer field, so every setter here accepts any text.
  static const std::vector<FieldDef<R>> fields = {
      TAVELO_TEXT_FIELD(R, pharmacyId), TAVELO_TEXT_FIELD(R, pharmacyCode), TAVELO_TEXT_FIELD(R, pharmacyName),
      TAVELO_TEXT_FIELD(R, pharmacyAddress), TAVELO_TEXT_FIELD(R, allowFlag), TAVELO_TEXT_FIELD(R, allowTime),
      TAVELO_TEXT_FIELD(R, uploadFlag), TAVELO_TEXT_FIELD(R, uploadTime), TAVELO_TEXT_FIELD(R, uploadNote),
  };
  return fields;
}

}  // namespace tavelo
