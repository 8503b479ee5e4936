// tavelo-push preview: what the next cycle would send, through the uploads'
// own code up to the moment before posting. It asks the platform for
// nothing, posts nothing, and leaves the database as it was: the uploads run
// inside a transaction that is rolled back, and in preview they neither
// record nor retire anything.
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/Commands.h"
#include "cli/EngineCommands.h"
#include "config/Settings.h"
#include "engine/PushEngine.h"
#include "model/SqlText.h"
#include "store/Connection.h"
#include "store/DocumentTrail.h"
#include "util/Numbers.h"

namespace tavelo::cli {

namespace {

using nlohmann::ordered_json;

struct PreviewKind {
  const char* name;
  int (PushEngine::*pharmacy)();  // null: not an upload of that mode
  int (PushEngine::*business)();
  const char* logTable;  // documents: where they are recorded
};

// In the cycle's order (business mode: the pharmacies first).
const PreviewKind kKinds[] = {
    {"pharmacies", nullptr, &PushEngine::UploadBusinessPharmacy, nullptr},
    {"catalogue", &PushEngine::UploadMedicine, &PushEngine::UploadBusinessMedicine, nullptr},
    {"stock", &PushEngine::UploadStock, &PushEngine::UploadBusinessStock, nullptr},
    {"stock-in", &PushEngine::UploadStockIn, &PushEngine::UploadBusinessStockIn, "taveloStockIn"},
    {"stock-out", &PushEngine::UploadStockOut, &PushEngine::UploadBusinessStockOut, "taveloStockOut"},
    {"sale-returns", &PushEngine::UploadSaleOrderReturned, &PushEngine::UploadBusinessSaleOrderReturned,
     "taveloSaleOrderReturned"},
    {"sales", &PushEngine::UploadSaleOrder, &PushEngine::UploadBusinessSaleOrder, "taveloSaleOrder"},
};

constexpr const char* kUsage =
    "usage: tavelo-push preview [KIND...] [--format json|summary] [--pretty] [--limit N] [--document D]\n"
    "  KIND: pharmacies catalogue stock stock-in stock-out sale-returns sales (default: all of the mode)\n";

struct Options {
  std::vector<const PreviewKind*> kinds;
  bool json = false;
  bool pretty = false;
  int limit = 0;
  std::string document;
};

bool ParseOptions(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--format" && hasValue) {
      const std::string& f = args[++i];
      if (f != "json" && f != "summary") return false;
      o.json = f == "json";
    } else if (a == "--pretty") {
      o.pretty = true;
    } else if (a == "--limit" && hasValue) {
      long long n = 0;
      if (!ParseWholeNumber(args[++i], n) || n < 1 || n > 1000000) return false;
      o.limit = static_cast<int>(n);
    } else if (a == "--document" && hasValue) {
      o.document = args[++i];
      if (IsBlank(o.document)) return false;
    } else {
      const PreviewKind* found = nullptr;
      for (const PreviewKind& k : kKinds)
        if (a == k.name) found = &k;
      if (!found) return false;
      o.kinds.push_back(found);
    }
  }
  return true;
}

std::string Path(bool business, Endpoint endpoint) {
  return std::string(business ? "business/" : "pharmacy/") + EndpointName(endpoint);
}

// The documents' "orderAmount" added up; 0 for bodies without amounts.
double Amount(const std::string& body) {
  double total = 0;
  const ordered_json array = ordered_json::parse(body, nullptr, false);
  if (!array.is_array()) return 0;
  for (const auto& element : array) {
    auto it = element.find("orderAmount");
    if (it != element.end() && it->is_string()) {
      try {
        total += ParseAmount(it->get<std::string>());
      } catch (const std::invalid_argument&) {
      }
    }
  }
  return total;
}

// The element of a body whose "sourceOrderCode" is code, or null.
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

int RunPreviewCommand(const std::vector<std::string>& args) {
  Options options;
  if (!ParseOptions(args, options)) {
    std::cerr << kUsage;
    return 2;
  }

  const LocalSettings local = ReadLocalSettings();
  const TTaveloErp erp = ErpFromLocalSettings(local);
  if (erp.ordinal == 0) {
    std::cerr << "tavelo-push: no ERP kind configured (bin/FormLayout.ini)\n";
    return 1;
  }
  const bool business = erp.ordinal == kBusinessOrdinal;
  if (options.kinds.empty())
    for (const PreviewKind& k : kKinds)
      if (business ? k.business : k.pharmacy) options.kinds.push_back(&k);

  OdbcOptions odbc;
  std::unique_ptr<db::Database> database = OpenAgentDatabase(odbc);
  // No platform: a post in preview would be a fault.
  PlatformAccess nowhere;
  nowhere.post = [](Endpoint, const std::string&, const std::string&, const std::string&) -> std::string {
    throw std::logic_error("preview must not post");
  };
  nowhere.renewToken = [](TTaveloPlatform&, const std::string&, const StatusSink&) { return false; };
  PushEngine engine(*database, nowhere);
  const std::string connection = OdbcConnectionString(erp, odbc);
  const AgentOptions agent = ReadAgentOptions();
  engine.SetMaxElementsPerPost(options.limit > 0 ? std::min(options.limit, agent.maxElementsPerPost)
                                                 : agent.maxElementsPerPost);

  struct Caught {
    const PreviewKind* kind;
    std::string note;  // why there is no body
    std::vector<PreviewRequest> requests;
  };
  std::vector<Caught> caught;
  try {
    database->Open(connection);
    engine.Configure(erp, connection);
    LoadPlatformSettings(*database, erp, engine.platform());
    database->BeginTransaction();
    for (const PreviewKind* kind : options.kinds) {
      Caught c{kind, "", {}};
      auto upload = business ? kind->business : kind->pharmacy;
      if (!upload) {
        c.note = std::string("not an upload of ") + (business ? "business" : "pharmacy") + " mode";
      } else {
        engine.SetPreview([&c](const PreviewRequest& r) { c.requests.push_back(r); });
        const int result = (engine.*upload)();
        if (c.requests.empty()) c.note = result == 0 ? "the configured ERP kind has no statement for it" : "nothing new";
      }
      caught.push_back(std::move(c));
    }
    engine.SetPreview({});
    database->Rollback();
  } catch (const std::exception& e) {
    try {
      if (database->IsOpen() && database->InTransaction()) database->Rollback();
    } catch (const std::exception&) {
    }
    std::cerr << "tavelo-push: preview failed: " << e.what() << "\n";
    return 1;
  }

  if (!options.document.empty()) {
    for (const Caught& c : caught)
      for (const PreviewRequest& r : c.requests) {
        const ordered_json element = FindDocument(r.body, options.document);
        if (element.is_null()) continue;
        std::cout << options.document << " is new: the next cycle sends it with " << c.kind->name << " to "
                  << Path(business, r.endpoint) << " as\n"
                  << element.dump(options.pretty ? 2 : -1, ' ', false, ordered_json::error_handler_t::replace)
                  << "\n";
        return 0;
      }
    // Not about to go: perhaps it went already.
    for (const PreviewKind& k : kKinds) {
      if (!k.logTable) continue;
      const std::string sql = DocumentTrailSql(erp, k.logTable, options.document);
      try {
        const db::Rows rows = database->Query(sql);
        if (rows.empty()) continue;
        std::cout << options.document << " went with " << k.name << " at " << rows.Get(0, "uploadTime") << " ("
                  << rows.Get(0, "lineCount") << " lines recorded in " << k.logTable << ")\n";
        return 0;
      } catch (const db::DbError&) {
        // A store without that table (an older or partial set-up): look on.
      }
    }
    std::cout << options.document
              << " is not in the next cycle's first requests and not in the log store (not allowed, retired, "
                 "left out, or further back in a backlog than --limit reaches)\n";
    return 0;
  }

  if (options.json) {
    ordered_json out = ordered_json::array();
    for (const Caught& c : caught) {
      ordered_json entry;
      entry["kind"] = c.kind->name;
      if (c.requests.empty()) {
        entry["note"] = c.note;
      } else {
        const PreviewRequest& r = c.requests.front();
        entry["endpoint"] = Path(business, r.endpoint);
        entry["documents"] = r.documents;
        entry["lines"] = r.lines;
        // The exact bytes as a string, unless asked to lay them out.
        if (options.pretty)
          entry["body"] = ordered_json::parse(r.body);
        else
          entry["body"] = r.body;
      }
      out.push_back(std::move(entry));
    }
    out.push_back({{"kind", "push-status"}, {"note", "not asked"}});
    std::cout << out.dump(options.pretty ? 2 : -1, ' ', false, ordered_json::error_handler_t::replace) << "\n";
    return 0;
  }

  std::cout << std::left << std::setw(14) << "kind" << std::setw(36) << "endpoint" << std::right << std::setw(10)
            << "documents" << std::setw(8) << "lines" << std::setw(14) << "amount"
            << "\n";
  for (const Caught& c : caught) {
    if (c.requests.empty()) {
      std::cout << std::left << std::setw(14) << c.kind->name << c.note << "\n";
      continue;
    }
    const PreviewRequest& r = c.requests.front();
    std::ostringstream amount;
    amount << FormatAmount(Amount(r.body));
    std::cout << std::left << std::setw(14) << c.kind->name << std::setw(36) << Path(business, r.endpoint)
              << std::right << std::setw(10) << r.documents << std::setw(8) << r.lines << std::setw(14)
              << amount.str() << "\n";
  }
  std::cout << "push-status: not asked (the platform is not contacted in a preview)\n";
  return 0;
}

}  // namespace tavelo::cli
