/*
 * Runs the push engine's own upload methods against a platform stub that refuses to post. Each
 * upload's requests are captured through the engine's preview hook, and every database change is
 * undone by rolling back a single transaction. RunPreview chooses the kinds and builds the engine.
 * For each kind it records either the captured requests, with their endpoint and summed
 * orderAmount, or the reason there are none. DocumentTrailText searches those captured bodies for
 * a source order code and, failing that, queries each document kind's log table.
 */
#include "engine/Preview.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "config/Settings.h"
#include "model/SqlText.h"
#include "store/DocumentTrail.h"

namespace tavelo {

namespace {

using nlohmann::ordered_json;

// Sums orderAmount over the elements of a JSON array body. parse runs with exceptions off, so
// malformed text or a non-array gives 0. Elements without a string orderAmount, or whose text
// ParseAmount rejects with invalid_argument, are skipped. For example, amounts "1.5" and "2" give
// 3.5.
double AmountOf(const std::string& body) {
  double total = 0;
  const ordered_json array = ordered_json::parse(body, nullptr, false);
  if (!array.is_array()) return 0;
  for (const auto& element : array) {
    auto it = element.find("orderAmount");
    if (it == element.end() || !it->is_string()) continue;
    try {
      total += ParseAmount(it->get<std::string>());
    } catch (const std::invalid_argument&) {
    }
  }
  return total;
}

// Returns the first element whose sourceOrderCode equals the trimmed code, or a null json when the
// body is not an array or nothing matches; only the searched code is trimmed, not the body's
// values.
ordered_json FindDocument(const std::string& body, const std::string& code) {
  const ordered_json array = ordered_json::parse(body, nullptr, false);
  if (array.is_array())
    for (const auto& element : array) {
      auto it = element.find("sourceOrderCode");
      if (it != element.end() && it->is_string() && it->get<std::string>() == Trim(code)) return element;
    }
  return nullptr;
}

}  // namespace

// pharmacy and business point to each mode's upload, null where a mode has none; only the document
// kinds carry a log table, which DocumentTrailText queries.
const std::vector<PreviewKind>& PreviewKinds() {
  static const std::vector<PreviewKind> kinds = {
      {"pharmacies", nullptr, &PushEngine::UploadBusinessPharmacy, nullptr},
      {"catalogue", &PushEngine::UploadMedicine, &PushEngine::UploadBusinessMedicine, nullptr},
      {"stock", &PushEngine::UploadStock, &PushEngine::UploadBusinessStock, nullptr},
      {"stock-in", &PushEngine::UploadStockIn, &PushEngine::UploadBusinessStockIn, "taveloStockIn"},
      {"stock-out", &PushEngine::UploadStockOut, &PushEngine::UploadBusinessStockOut, "taveloStockOut"},
      {"sale-returns", &PushEngine::UploadSaleOrderReturned, &PushEngine::UploadBusinessSaleOrderReturned,
       "taveloSaleOrderReturned"},
      {"sales", &PushEngine::UploadSaleOrder, &PushEngine::UploadBusinessSaleOrder, "taveloSaleOrder"},
  };
  return kinds;
}

const PreviewKind* PreviewKindNamed(const std::string& name) {
  // An exact-name linear search; returns null for an unknown name.
  for (const PreviewKind& k : PreviewKinds())
    if (name == k.name) return &k;
  return nullptr;
}

PreviewOutcome RunPreview(db::Database& database, const TTaveloErp& erp, const std::string& connectionText,
                          std::vector<const PreviewKind*> kinds, int maxElements) {
  PreviewOutcome outcome;
  outcome.business = erp.ordinal == kBusinessOrdinal;
  // An empty list means every kind that has an upload in the current mode.
  if (kinds.empty())
    for (const PreviewKind& k : PreviewKinds())
      if (outcome.business ? k.business : k.pharmacy) kinds.push_back(&k);

  // No platform: a post in a preview would be a fault.
  PlatformAccess nowhere;
  // A post attempt throws logic_error, which the catch below turns into a rollback and a rethrow;
  // token renewal always fails, so a preview never fetches a token.
  nowhere.post = [](Endpoint, const std::string&, const std::string&, const std::string&) -> std::string {
    throw std::logic_error("a preview posts nothing");
  };
  nowhere.renewToken = [](TTaveloPlatform&, const std::string&, const StatusSink&) { return false; };
  PushEngine engine(database, nowhere);
  engine.SetMaxElementsPerPost(maxElements);

  // Opens the connection only when the caller has not already opened it.
  if (!database.IsOpen()) database.Open(connectionText);
  engine.Configure(erp, connectionText);
  LoadPlatformSettings(database, erp, engine.platform());
  // Every upload runs inside this one transaction, so the rows and flags it writes vanish at the
  // rollback.
  database.BeginTransaction();
  try {
    for (const PreviewKind* kind : kinds) {
      PreviewEntry entry;
      entry.kind = kind;
      auto upload = outcome.business ? kind->business : kind->pharmacy;
      if (!upload) {
        entry.gap = PreviewGap::OtherMode;
        entry.note = std::string("not an upload of ") + (outcome.business ? "business" : "pharmacy") + " mode";
      } else {
        // The hook captures each request the upload would post; it is cleared right after, so the
        // lambda, which refers to this iteration's entry, is not called once entry has been moved
        // away.
        engine.SetPreview([&entry](const PreviewRequest& r) { entry.requests.push_back(r); });
        const int result = (engine.*upload)();
        engine.SetPreview({});
        if (entry.requests.empty()) {
          // With no request, a return of 0 is read as no statement for this ERP kind, and any
          // other return as nothing new.
          entry.gap = result == 0 ? PreviewGap::NoStatement : PreviewGap::NothingNew;
          entry.note = result == 0 ? "the configured ERP kind has no statement for it" : "nothing new";
        } else {
          const PreviewRequest& r = entry.requests.front();
          // Built from the mode prefix and the first request's endpoint name, e.g. "pharmacy/"
          // followed by that name.
          entry.endpoint = std::string(outcome.business ? "business/" : "pharmacy/") + EndpointName(r.endpoint);
          entry.amount = AmountOf(r.body);
        }
      }
      outcome.entries.push_back(std::move(entry));
    }
  } catch (...) {
    // Rolls back only if the connection and transaction still stand, then rethrows the original
    // error.
    if (database.IsOpen() && database.InTransaction()) database.Rollback();
    throw;
  }
  // Rolled back on success too: a preview never commits.
  database.Rollback();
  return outcome;
}

std::string DocumentTrailText(db::Database& database, const TTaveloErp& erp, const PreviewOutcome& outcome,
                              const std::string& sourceOrderCode, bool pretty) {
  // The outcome is searched first, since a match means the next cycle would send the document;
  // dump indents by 2 when pretty, is compact otherwise, and replaces invalid UTF-8 instead of
  // throwing.
  for (const PreviewEntry& entry : outcome.entries)
    for (const PreviewRequest& r : entry.requests) {
      const ordered_json element = FindDocument(r.body, sourceOrderCode);
      if (element.is_null()) continue;
      return sourceOrderCode + " is new: the next cycle sends it with " + entry.kind->name + " to " +
             entry.endpoint + " as\n" +
             element.dump(pretty ? 2 : -1, ' ', false, ordered_json::error_handler_t::replace);
    }
  // Not about to go: perhaps it went already.
  for (const PreviewKind& k : PreviewKinds()) {
    // Only document kinds have a log table to search.
    if (!k.logTable) continue;
    try {
      // The first row supplies uploadTime and lineCount; an empty result moves on to the next
      // table.
      const db::Rows rows = database.Query(DocumentTrailSql(erp, k.logTable, sourceOrderCode));
      if (rows.empty()) continue;
      return sourceOrderCode + " went with " + k.name + " at " + rows.Get(0, "uploadTime") + " (" +
             rows.Get(0, "lineCount") + " lines recorded in " + k.logTable + ")";
    } catch (const db::DbError&) {
      // A store without that table (an older or partial set-up): look on.
    }
  }
  // Reached when neither the captured bodies nor any log table knows the code.
  return sourceOrderCode +
         " is not in the next cycle's first requests and not in the log store (not allowed, retired, left out, "
         "or further back in a backlog than the limit reaches)";
}

}  // namespace tavelo
