// The eighteen ERP adapter operations for `tavelo-push sql`, dispatched by
// the --erp ordinal exactly as the program dispatches them.
#include "cli/SqlCommand.h"
#include "erp/ErpAdapter.h"

namespace tavelo::cli {

namespace {

// Looks the adapter up again on every call; an ordinal without one gives a choice whose adapter is
// null, which Call turns into empty text.
AdapterChoice Of(const SqlContext& c) { return AdapterForOrdinal(c.erp.ordinal); }

// An ordinal without an adapter, or an operation the adapter does not offer,
// prints the empty text.
template <auto Slot, class... Args>
std::string Call(const AdapterChoice& choice, Args&&... args) {
  // Slot points to a data member of ErpAdapter that holds a callable, so an operation an adapter
  // lacks is a member that tests false here.
  if (!choice.adapter || !(choice.adapter->*Slot)) return {};
  return (choice.adapter->*Slot)(std::forward<Args>(args)...);
}

}  // namespace

// Each entry gives the operation's name, the RecordKind whose record it reads (None for the two
// preparation statements), the builder, and the context values it reads beyond that record, e.g.
// startDate for MarkBeforeStartSql. Every entry calls the adapter chosen by c.erp.ordinal and has
// no builder of its own.
std::vector<SqlBuilderEntry> AdapterBuilders() {
  using K = RecordKind;
  using E = ErpAdapter;
  // The first two take prepareStep from the ERP kind rather than from a context value, so they
  // list nothing, or only startDate.
  return {
      {"PrepareSql", K::None, [](const SqlContext& c) { return Call<&E::PrepareSql>(Of(c), c.erp.prepareStep); }, {}},
      {"MarkBeforeStartSql", K::None,
       [](const SqlContext& c) { return Call<&E::MarkBeforeStartSql>(Of(c), c.startDate, c.erp.prepareStep); },
       {"startDate"}},
      {"MedicineQuerySql", K::Medicine,
       [](const SqlContext& c) {
         const auto a = Of(c);
         // The query and item builders also pass the variant from the same lookup, so the ordinal
         // chooses both the adapter and the variant it is called with.
         return Call<&E::MedicineQuerySql>(a, c.medicine, a.variant);
       },
       {}},
      {"StockQuerySql", K::Stock,
       [](const SqlContext& c) {
         const auto a = Of(c);
         return Call<&E::StockQuerySql>(a, c.stock, a.variant);
       },
       {}},
      {"PharmacyMarkSql", K::Pharmacy, [](const SqlContext& c) { return Call<&E::PharmacyMarkSql>(Of(c), c.pharmacy); },
       {}},
      {"PharmacyQuerySql", K::Pharmacy,
       [](const SqlContext& c) { return Call<&E::PharmacyQuerySql>(Of(c), c.pharmacy); }, {}},
      {"StockInMarkSql", K::StockIn, [](const SqlContext& c) { return Call<&E::StockInMarkSql>(Of(c), c.stockIn); }, {}},
      {"StockInHeaderSql", K::StockIn, [](const SqlContext& c) { return Call<&E::StockInHeaderSql>(Of(c), c.stockIn); },
       {}},
      {"StockInItemSql", K::StockIn,
       [](const SqlContext& c) {
         const auto a = Of(c);
         return Call<&E::StockInItemSql>(a, c.stockIn, a.variant);
       },
       {}},
      {"StockOutMarkSql", K::StockOut, [](const SqlContext& c) { return Call<&E::StockOutMarkSql>(Of(c), c.stockOut); },
       {}},
      {"StockOutHeaderSql", K::StockOut,
       [](const SqlContext& c) { return Call<&E::StockOutHeaderSql>(Of(c), c.stockOut); }, {}},
      {"StockOutItemSql", K::StockOut,
       [](const SqlContext& c) {
         const auto a = Of(c);
         return Call<&E::StockOutItemSql>(a, c.stockOut, a.variant);
       },
       {}},
      {"SaleOrderMarkSql", K::SaleOrder,
       [](const SqlContext& c) { return Call<&E::SaleOrderMarkSql>(Of(c), c.saleOrder); }, {}},
      {"SaleOrderHeaderSql", K::SaleOrder,
       [](const SqlContext& c) { return Call<&E::SaleOrderHeaderSql>(Of(c), c.saleOrder); }, {}},
      {"SaleOrderItemSql", K::SaleOrder,
       [](const SqlContext& c) {
         const auto a = Of(c);
         return Call<&E::SaleOrderItemSql>(a, c.saleOrder, a.variant);
       },
       {}},
      {"SaleOrderReturnedMarkSql", K::SaleOrderReturned,
       [](const SqlContext& c) { return Call<&E::SaleOrderReturnedMarkSql>(Of(c), c.saleOrderReturned); }, {}},
      {"SaleOrderReturnedHeaderSql", K::SaleOrderReturned,
       [](const SqlContext& c) { return Call<&E::SaleOrderReturnedHeaderSql>(Of(c), c.saleOrderReturned); }, {}},
      {"SaleOrderReturnedItemSql", K::SaleOrderReturned,
       [](const SqlContext& c) {
         const auto a = Of(c);
         return Call<&E::SaleOrderReturnedItemSql>(a, c.saleOrderReturned, a.variant);
       },
       {}},
  };
}

}  // namespace tavelo::cli
