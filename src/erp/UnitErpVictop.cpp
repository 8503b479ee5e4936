/*
 * Builds the catalogue and stock query texts for one SQL Server schema and hands them out through
 * one adapter built on first use. The catalogue query keeps every goods row and attaches its local
 * taveloMedicine record when there is one. The stock query keeps only goods that have a local
 * record with allowFlag=1.
 */
#include "erp/UnitErpVictop.h"

#include "erp/Shapes.h"

namespace tavelo::UnitErpVictop {

namespace {

using namespace tavelo::erp;

// The int argument is not used. A blank code, name or manufacturer adds no condition, and the name
// is tried against four columns inside one bracketed group.
std::string MedicineQuerySql(TTaveloMedicine f, int) {
  FilterClause filters;
  filters.Exact(" and a.[MatCode]=", f.medicineCode);
  filters.LikeAny({" and (a.[matname] like ", "      or a.[zjm] like ", "      or a.[genzjm] like ",
                   "      or a.[generalname] like "},
                  f.medicineName);
  filters.Like(" and a.[prodManufaName] like ", f.manufacturer);
  AddMedicineFlagFilters(filters, f.allowFlag, f.uploadFlag, f.uploadBill);
  // Name and common name fall back on each other, so a row with only one of them filled shows it
  // in both columns.
  return SelectSql(MedicineColumns("a.[MatCode]", "isnull(a.[matname],a.[generalname])",
                                   "isnull(a.[generalname],a.[matname])", "a.[packagecode]", "a.[prodManufaName]",
                                   "a.[BaseUOM]"),
                   {"from [imatgeneral] a with(nolock) left join taveloMedicine b with(nolock) on "
                    "b.medicineCode=a.[MatCode]"},
                   "where 1=1 ", filters, "", "order by a.[MatCode] ");
}

// Stock rows refer to goods by a numeric id.
std::string StockQuerySql(TTaveloStock f, int) {
  // The cast turns the numeric goods id into text so it can meet medicineCode, and physical stock
  // is summed within each group.
  return SelectSql(StockColumns("sum(a.PhysicalStock)"),
                   {"from [iMatTNStorage] a with(nolock) inner join taveloMedicine b with(nolock) on "
                    "b.medicineCode=cast(a.[p_id] as varchar(100))"},
                   "where b.allowFlag=1 ", StockFilters(f.medicineCode, f.medicineName, f.manufacturer),
                   kStockGroupBy, kStockOrderBy);
}

ErpAdapter Make() {
  ErpAdapter a;
  a.MedicineQuerySql = MedicineQuerySql;
  a.StockQuerySql = StockQuerySql;
  return a;
}

}  // namespace

// The adapter is built once, on the first call, and C++ makes that initialisation run once even
// across threads. Only the two query operations are set, and the rest keep their ErpAdapter
// defaults.
const ErpAdapter& Adapter() {
  static const ErpAdapter adapter = Make();
  return adapter;
}

}  // namespace tavelo::UnitErpVictop
