/*
 * Reads the held-documents table through the SQL builders for the configured ERP and turns its
 * rows into HeldDocument values. It releases held codes one at a time or all at once, and counts
 * the documents waiting per upload. ReleaseHeldDocuments first calls ListHeldDocuments to learn
 * which codes are held, then runs one release statement per held code. A builder may return blank
 * SQL for an ERP kind: listing then yields nothing, a release is skipped, and a count reports -1.
 */
#include "engine/HeldDocuments.h"

#include <set>

#include "model/SqlText.h"
#include "store/Dispatch.h"
#include "store/LogStoreCatalogue.h"
#include "store/LogStoreHeld.h"
#include "util/Numbers.h"

namespace tavelo {

const std::vector<HeldKindInfo>& HeldKinds() {
  // A function-local static, built on the first call; the returned reference stays valid for the
  // rest of the program.
  static const std::vector<HeldKindInfo> kinds = {
      {"medicine", "UploadMedicine", "药品目录"},   {"stockIn", "UploadStockIn", "入库"},
      {"stockOut", "UploadStockOut", "入库退货"},   {"saleOrderReturned", "UploadSaleOrderReturned", "销售退货"},
      {"saleOrder", "UploadSaleOrder", "销售"},
  };
  return kinds;
}

std::string HeldKindLabel(const std::string& kind) {
  for (const auto& k : HeldKinds())
    if (kind == k.kind) return k.label;
  // An unknown heldKind falls back to its own text, so the caller still has something to show.
  return kind;
}

std::vector<HeldDocument> ListHeldDocuments(db::Database& database, const TTaveloErp& erp) {
  std::vector<HeldDocument> out;
  // An empty TTaveloHeld asks for every held row; blank SQL returns an empty list without touching
  // the database.
  const std::string sql = HeldQuerySql(erp, TTaveloHeld{});
  if (IsBlank(sql)) return out;
  const db::Rows rows = database.Query(sql);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    HeldDocument d;
    d.kind = Trim(rows.Get(i, "heldKind"));
    d.code = Trim(rows.Get(i, "heldCode"));
    // Keeps at most the first 19 characters, so a time text with fractional seconds loses them; a
    // shorter text is kept whole.
    d.since = Trim(rows.Get(i, "firstTime")).substr(0, 19);
    d.lastTime = Trim(rows.Get(i, "lastTime")).substr(0, 19);
    long long tries = 0;
    // A tries text that does not parse as a whole number becomes 0.
    d.tries = ParseWholeNumber(Trim(rows.Get(i, "tries")), tries) ? static_cast<int>(tries) : 0;
    d.platformMsg = rows.Get(i, "platformMsg");
    // Only the exact text "1", after trimming, counts as released.
    d.released = Trim(rows.Get(i, "releaseFlag")) == "1";
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<std::string> ReleaseHeldDocuments(db::Database& database, const TTaveloErp& erp,
                                              const std::vector<std::string>& codes) {
  std::set<std::string> held;
  // Listed codes are already trimmed, so the lookup below trims the caller's code as well; a code
  // given twice is released twice.
  for (const auto& d : ListHeldDocuments(database, erp)) held.insert(d.code);
  std::vector<std::string> missing;
  for (const auto& code : codes) {
    if (!held.count(Trim(code))) {
      // The code is returned exactly as the caller gave it, untrimmed.
      missing.push_back(code);
      continue;
    }
    TTaveloHeld row;
    row.heldCode = code;
    const std::string sql = HeldReleaseSql(erp, row);
    if (!IsBlank(sql)) database.Execute(sql);
  }
  return missing;
}

long long ReleaseAllHeldDocuments(db::Database& database, const TTaveloErp& erp) {
  const std::string sql = HeldReleaseAllSql(erp);
  // Returns the affected-row count from Execute, or 0 when this ERP kind has no statement.
  return IsBlank(sql) ? 0 : database.Execute(sql);
}

std::vector<WaitingCount> CountWaiting(db::Database& database, const TTaveloErp& erp) {
  // -1 marks an ERP kind with no query, which keeps it apart from 0 waiting; the count fetches
  // every row and uses the row count.
  const auto count = [&database](const std::string& sql) -> long long {
    if (IsBlank(sql)) return -1;
    return static_cast<long long>(database.Query(sql).size());
  };
  TTaveloMedicine medicine;
  // Catalogue entries count only when allowed ("1") and not yet uploaded ("0"); the four document
  // kinds filter on the upload flag alone.
  medicine.allowFlag = "1";
  medicine.uploadFlag = "0";
  TTaveloStockIn stockIn;
  stockIn.uploadFlag = "0";
  TTaveloStockOut stockOut;
  stockOut.uploadFlag = "0";
  TTaveloSaleOrderReturned returned;
  returned.uploadFlag = "0";
  TTaveloSaleOrder sale;
  sale.uploadFlag = "0";
  return {
      {"UploadMedicine", count(MedicineLogQuerySql(erp, medicine))},
      {"UploadStockIn", count(StockInHeaderSourceSql(erp, stockIn))},
      {"UploadStockOut", count(StockOutHeaderSourceSql(erp, stockOut))},
      {"UploadSaleOrderReturned", count(SaleOrderReturnedHeaderSourceSql(erp, returned))},
      {"UploadSaleOrder", count(SaleOrderHeaderSourceSql(erp, sale))},
  };
}

}  // namespace tavelo
