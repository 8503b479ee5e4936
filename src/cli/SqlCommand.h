// `tavelo-push sql BUILDER`: prints the exact text of one statement builder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/UnitTaveloType.h"

namespace tavelo::cli {

// Every record a builder may read; --set fills them by field name.
struct SqlContext {
  TTaveloErp erp;
  TTaveloConfig config;
  TTaveloMedicine medicine;
  TTaveloStock stock;
  TTaveloStockIn stockIn;
  TTaveloStockOut stockOut;
  TTaveloSaleOrder saleOrder;
  TTaveloSaleOrderReturned saleOrderReturned;
  TTaveloPharmacy pharmacy;
  std::string startDate;  // defaults to the configured start date
  // The log table and character set of the character-set upgrade, as the
  // server names them.
  std::string table = "taveloMedicine";
  std::string characterSet = "utf8mb4";
  std::string collation = "utf8mb4_general_ci";
  // The held-document builders' row.
  std::string heldKind = "saleOrder";
  std::string heldCode;
  std::string platformMsg;
  // LogIndexSql's and LogIndexExistsSql's index, by name.
  std::string index = "IX_taveloStock_uploadTime";
  // StockHistoryDeleteSql's days kept and rows per batch.
  std::string keepDays = "90";
  std::string rows = "1000";
  // The page queries' key: the last row of the page before (none when both are empty).
  std::string afterTime;
  std::string afterId;
  // The sorted pages' result field, direction ("1" descending) and rows skipped.
  std::string sortField = "medicineName";
  std::string descending = "0";
  std::string offset = "0";
};

enum class RecordKind { None, Config, Medicine, Stock, StockIn, StockOut, SaleOrder, SaleOrderReturned, Pharmacy };

struct SqlBuilderEntry {
  std::string name;
  RecordKind record;
  std::function<std::string(const SqlContext&)> build;
  std::vector<std::string> extraFields;  // names --set accepts beside the records', such as startDate
};

// One list per family of builders; the command joins them.
std::vector<SqlBuilderEntry> ConnectionBuilders();
std::vector<SqlBuilderEntry> AdapterBuilders();
std::vector<SqlBuilderEntry> StoreBuilders();

int RunSqlCommand(const std::vector<std::string>& args);

}  // namespace tavelo::cli
