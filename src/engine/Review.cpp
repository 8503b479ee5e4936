#include "engine/Review.h"

#include <algorithm>
#include <stdexcept>

#include "engine/ReviewColumns.h"
#include "model/SqlText.h"
#include "store/Dispatch.h"
#include "store/LogStoreCatalogue.h"
#include "store/LogStoreDocuments.h"
#include "util/Numbers.h"

namespace tavelo {

namespace {

const std::string& RequireDate(const ReviewFilter& filter) {
  if (IsBlank(filter.date)) throw std::invalid_argument(kReviewDateMissing);
  return filter.date;
}

// The four document tabs share their filter: the medicine name, and either
// the document number or the upload day.
template <class R>
R DocumentFilter(const ReviewFilter& filter) {
  const std::string& date = RequireDate(filter);
  R r;
  r.medicineName = Trim(filter.name);
  const std::string document = Trim(filter.document);
  if (document.empty())
    r.uploadTime = date;
  else
    r.sourceOrderCode = document;
  return r;
}

// Lines uploaded together share their upload time, and the database returns
// such ties in any order. Within one time the lines keep the order they were
// logged in (their id), so each document's lines stay together as a block.
db::Rows KeepDocumentsTogether(ReviewTab tab, db::Rows rows) {
  const int time = rows.ColumnIndex("uploadTime");
  const int id = rows.ColumnIndex(ReviewColumns(tab).at(0).field);
  if (time < 0 || id < 0 || rows.size() < 2) return rows;
  const auto t = static_cast<std::size_t>(time), k = static_cast<std::size_t>(id);
  const auto number = [](const std::string& v) {
    long long n = 0;
    return ParseWholeNumber(Trim(v), n) ? n : 0;
  };
  std::vector<std::pair<long long, std::size_t>> order;  // id, row
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) order.emplace_back(number(rows.row(i)[k]), i);
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const std::string& ta = rows.row(a.second)[t];
    const std::string& tb = rows.row(b.second)[t];
    if (ta != tb) return ta > tb;
    return a.first < b.first;
  });
  bool same = true;
  for (std::size_t i = 0; i < order.size() && same; ++i) same = order[i].second == i;
  if (same) return rows;
  std::vector<std::vector<std::string>> sorted;
  sorted.reserve(rows.size());
  for (const auto& [n, i] : order) sorted.push_back(rows.row(i));
  return db::Rows(rows.columns(), std::move(sorted));
}

}  // namespace

std::string ReviewSql(ReviewTab tab, const TTaveloErp& erp, const ReviewFilter& f) {
  switch (tab) {
    case ReviewTab::Catalogue: {
      TTaveloMedicine m;
      m.medicineCode = Trim(f.code);
      m.medicineName = Trim(f.name);
      m.manufacturer = Trim(f.manufacturer);
      if (!f.edit) {
        m.allowFlag = "1";
        return MedicineLogQuerySql(erp, m);
      }
      if (m.medicineCode.empty() && m.medicineName.empty() && m.manufacturer.empty() && f.selected)
        m.uploadBill = "1";
      return MedicineSourceSql(erp, m);
    }
    case ReviewTab::Stock: {
      TTaveloStock s;
      if (!f.current) s.uploadTime = RequireDate(f);
      s.medicineName = Trim(f.name);
      s.manufacturer = Trim(f.manufacturer);
      return f.current ? StockSourceSql(erp, s) : StockLogQuerySql(erp, s);
    }
    case ReviewTab::StockIn:
      return StockInLogQuerySql(erp, DocumentFilter<TTaveloStockIn>(f));
    case ReviewTab::StockOut:
      return StockOutLogQuerySql(erp, DocumentFilter<TTaveloStockOut>(f));
    case ReviewTab::Sales:
      return SaleOrderLogQuerySql(erp, DocumentFilter<TTaveloSaleOrder>(f));
    case ReviewTab::SaleReturns:
      return SaleOrderReturnedLogQuerySql(erp, DocumentFilter<TTaveloSaleOrderReturned>(f));
    case ReviewTab::Pharmacies: {
      TTaveloPharmacy p;
      p.pharmacyCode = Trim(f.code);
      p.pharmacyName = Trim(f.name);
      p.pharmacyAddress = Trim(f.address);
      if (!f.edit) {
        p.allowFlag = "1";
        return PharmacyLogQuerySql(erp, p);
      }
      if (p.pharmacyCode.empty() && p.pharmacyName.empty() && p.pharmacyAddress.empty())
        p.allowFlag = f.selected ? "1" : "0";
      return PharmacySourceSql(erp, p);
    }
  }
  return {};
}

bool ReviewAcceptsKind(ReviewTab tab, const TTaveloErp& erp) {
  const Dialect dialect = DialectOf(erp.dbType);
  if (tab == ReviewTab::Pharmacies) return dialect == Dialect::MsSql;
  return dialect != Dialect::None;
}

ReviewResult RunReview(db::Database& database, const TTaveloErp& erp, ReviewTab tab, const ReviewFilter& filter,
                       std::size_t rowLimit) {
  ReviewResult result;
  const std::string sql = ReviewSql(tab, erp, filter);
  if (!ReviewAcceptsKind(tab, erp)) {
    result.kindAccepted = false;
    return result;
  }
  if (sql.empty()) return result;
  db::Rows rows = database.Query(sql);
  result.resultRows = rows.size();
  if (tab == ReviewTab::StockIn || tab == ReviewTab::StockOut || tab == ReviewTab::Sales ||
      tab == ReviewTab::SaleReturns)
    rows = KeepDocumentsTogether(tab, std::move(rows));
  if (tab == ReviewTab::Catalogue && rows.size() >= rowLimit) {
    std::vector<std::vector<std::string>> kept;
    kept.reserve(rowLimit);
    for (std::size_t i = 0; i < rowLimit; ++i) kept.push_back(rows.row(i));
    rows = db::Rows(rows.columns(), std::move(kept));
    result.limitMessage = "返回行数为" + std::to_string(result.resultRows) + " 只显示前" + std::to_string(rowLimit) +
                          " 请增加过滤条件！";
  } else if (tab == ReviewTab::Pharmacies && rows.size() >= rowLimit) {
    result.limitMessage = "返回行数为" + std::to_string(rows.size()) + " 只显示前" + std::to_string(rows.size()) +
                          " 请增加过滤条件！";
  }
  result.rows = std::move(rows);
  return result;
}

}  // namespace tavelo
